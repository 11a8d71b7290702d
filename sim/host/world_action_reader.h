/*
 * Turns the members of one JSON action into typed values and throws MalformedAction at the first
 * that is missing or unfit. The public readers go through Has, which records the member's name,
 * and then check the value themselves or through a private converter. RefuseUnknownMembers later
 * compares the action with that record. So one reader serves one action, and a handler must ask
 * about each member it accepts before that last check runs.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/host/sim_world.h"

// How world actions read their JSON members, shared by every file of world actions: each
// complaint names the action and the member, and the caller turns it into kMalformed.

namespace SkyrimVR_Korvane::sim {

using nlohmann::json;

// A member that is missing or of the wrong kind; the message names it.
class MalformedAction : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the members of one action and names the action in every complaint.
class ActionReader {
public:
    // Keeps a reference to the action, not a copy, so the JSON must outlive the reader and any
    // reference Required returns.
    ActionReader(const json& action, std::string name) : action_(action), name_(std::move(name)) {}

    // Every question about a member marks it as one the action knows.
    bool Has(const char* member) const {
        asked_.insert(member);
        return action_.contains(member);
    }
    // Has must come first: the const operator[] of nlohmann::json has undefined behaviour for a
    // key that is absent.
    bool IsNull(const char* member) const { return Has(member) && action_[member].is_null(); }

    // After the action read what it needs: a member it never asked about (a misspelt "hieght")
    // would change nothing the scenario's author meant, so it is refused by name.
    void RefuseUnknownMembers() const {
        for (const auto& [member, value] : action_.items()) {
            if (member != "action" && asked_.count(member) == 0) {
                throw MalformedAction(name_ + ": unknown member \"" + member + "\"");
            }
        }
    }

    // Public so that handlers can also refuse a well-formed value the world rejects. As it does
    // not return, code after a failed check may dereference its optional.
    [[noreturn]] void Fail(const char* member, const std::string& expected) const {
        throw MalformedAction(name_ + ": member \"" + member + "\": expected " + expected);
    }

    const json& Required(const char* member, const std::string& expected) const {
        if (!Has(member)) {
            Fail(member, expected + " (missing)");
        }
        return action_[member];
    }

    std::string Text(const char* member) const {
        const json& value = Required(member, "a text");
        if (!value.is_string()) {
            Fail(member, "a text");
        }
        return value.get<std::string>();
    }

    // The fallback covers only a missing member; a null one is refused, and so is 2.0, which JSON
    // keeps as a floating-point number.
    int32_t Integer(const char* member, int32_t fallback) const {
        if (!Has(member)) {
            return fallback;
        }
        const json& value = action_[member];
        if (!value.is_number_integer() ||
            value.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
            value.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
            Fail(member, "a whole number");
        }
        return static_cast<int32_t>(value.get<int64_t>());
    }

    // The bound lets callers narrow the result: with highest 255 it fits a uint8_t, and 256 is
    // refused instead of wrapping to 0.
    uint32_t Unsigned(const char* member, uint32_t highest) const {
        const std::string expected = "a whole number from 0 to " + std::to_string(highest);
        const json& value = Required(member, expected);
        if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
            value.get<int64_t>() > static_cast<int64_t>(highest)) {
            Fail(member, expected);
        }
        return static_cast<uint32_t>(value.get<int64_t>());
    }

    bool Flag(const char* member, bool fallback) const {
        if (!Has(member)) {
            return fallback;
        }
        if (!action_[member].is_boolean()) {
            Fail(member, "true or false");
        }
        return action_[member].get<bool>();
    }

    // A number that fits a float: the world keeps single-precision values.
    float Float(const char* member, std::optional<float> fallback = std::nullopt) const {
        // This asks whether a fallback was given, not whether it is nonzero, so 0.0f counts as
        // one. Without a fallback, Required reports the missing member.
        if (!Has(member) && fallback) {
            return *fallback;
        }
        const std::optional<float> number = ToFloat(Required(member, "a number"));
        if (!number) {
            Fail(member, "a number");
        }
        return *number;
    }

    Point3 Position(const char* member) const {
        const std::string expected = "a position [x, y, z] of numbers";
        const json& value = Required(member, expected);
        if (!value.is_array() || value.size() != 3) {
            Fail(member, expected);
        }
        const std::optional<float> x = ToFloat(value[0]);
        const std::optional<float> y = ToFloat(value[1]);
        const std::optional<float> z = ToFloat(value[2]);
        if (!x || !y || !z) {
            Fail(member, expected);
        }
        return {*x, *y, *z};
    }

    FormId Id(const char* member, std::optional<FormId> fallback = std::nullopt) const {
        if (!Has(member) && fallback) {
            return *fallback;
        }
        const char* expected = "a form identifier such as \"0x0008CDED\"";
        const std::optional<FormId> id = ParseId(Required(member, expected));
        if (!id) {
            Fail(member, expected);
        }
        return *id;
    }

    // A missing member gives an empty list, but one bad element refuses the whole action. Order
    // and duplicates are kept.
    std::vector<FormId> Ids(const char* member) const {
        std::vector<FormId> ids;
        if (!Has(member)) {
            return ids;
        }
        const char* expected = "an array of form identifiers";
        const json& values = action_[member];
        if (!values.is_array()) {
            Fail(member, expected);
        }
        for (const json& value : values) {
            const std::optional<FormId> id = ParseId(value);
            if (!id) {
                Fail(member, expected);
            }
            ids.push_back(*id);
        }
        return ids;
    }

    std::optional<std::string> OptionalText(const char* member) const {
        return Has(member) ? std::optional<std::string>(Text(member)) : std::nullopt;
    }

    // A setting value: a number, true or false, or null for "remove".
    std::optional<double> SettingValue(const char* member) const {
        // Here nullopt means an explicit null; a missing member is an error, so that forgetting
        // the value cannot remove a setting.
        const json& value = Required(member, "a number, true, false or null");
        if (value.is_null()) {
            return std::nullopt;
        }
        if (value.is_boolean()) {
            return value.get<bool>() ? 1.0 : 0.0;
        }
        if (!value.is_number()) {
            Fail(member, "a number, true, false or null");
        }
        return value.get<double>();
    }

private:
    static std::optional<float> ToFloat(const json& value) {
        if (!value.is_number()) {
            return std::nullopt;
        }
        const double number = value.get<double>();
        // Checked before the cast, because converting a double beyond the float range is
        // undefined: 1e39 is refused. The negated comparison also turns away NaN, for which every
        // ordering test is false.
        if (!(std::fabs(number) <= std::numeric_limits<float>::max())) {
            return std::nullopt;
        }
        return static_cast<float>(number);
    }

    static std::optional<FormId> ParseId(const json& value) {
        if (value.is_number_integer()) {
            const int64_t number = value.get<int64_t>();
            if (number >= 0 && number <= 0xFFFFFFFFll) {
                return static_cast<FormId>(number);
            }
            return std::nullopt;
        }
        if (!value.is_string()) {
            return std::nullopt;
        }
        const std::string text = value.get<std::string>();
        // Needed because stoull would skip a leading space and accept a sign, negating a "-"
        // number modulo 2^64 into a large or even plausible identifier.
        if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
            return std::nullopt;
        }
        // stoull throws on text without digits or beyond its range. Neither exception is a
        // MalformedAction, so they are caught here and become nullopt, which lets the caller name
        // the member.
        try {
            size_t used = 0;
            // Base 0 goes by the prefix: "0x14" is 20, "14" is 14 and "014" is octal 12. A
            // hexadecimal text without 0x, such as "12EB7", stops after two of its five
            // characters, and the comparison with text.size() refuses it.
            const unsigned long long number = std::stoull(text, &used, 0);
            if (used == text.size() && number <= 0xFFFFFFFFull) {
                return static_cast<FormId>(number);
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    const json& action_;
    std::string name_;
    // Mutable because handlers receive a const reader, yet each question has to be recorded.
    mutable std::set<std::string, std::less<>> asked_;
};

// Applies one world action of a kind, reading its members through the reader.
using Handler = std::function<void(const ActionReader&, SimWorld&)>;

}  // namespace SkyrimVR_Korvane::sim
