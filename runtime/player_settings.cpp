/*
 * Turns the text of an ini file into player settings, with a list of lines saying what in it could
 * not be used. The file reader checks existence, type and size, then hands the text to the text
 * reader, which runs a one-shot SettingsText over it. That object goes over the text twice:
 * SimpleIni parses out the values, and a separate walk over the lines finds which known keys are
 * set and where. Each key found is then parsed and range-checked before it replaces a default. Bad
 * input therefore costs only its own key and adds a problem, and the problems come out sorted by
 * line number.
 */
#include "runtime/player_settings.h"

// The file is read as UTF-8 bytes and only the narrow form is used: no wide-character conversion.
#define SI_NO_CONVERSION
// Debian's header holds the library's definitions behind this switch: this is their one unit.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include "runtime/log_text.h"

namespace SkyrimVR_Korvane {
namespace {

// Values quoted in a line are cut here: a line names the value, it does not carry a file.
constexpr size_t kQuotedValueChars = 64;

// Returns a view into the caller's buffer, not a copy, so it lives only as long as that text. '\r'
// is in the set because lines are split at '\n' alone and a CRLF file leaves one at each line's
// end.
std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\f\v");
    return text.substr(first, last - first + 1);
}

// SimpleIni keeps a comment written after a value ("false ; the beat annoys me") as part of it;
// players write them, so a ';' or '#' after a space ends the value.
std::string_view WithoutTrailingComment(std::string_view value) {
    // Starts at 1 because each step looks at the character before. "1.5 ; strong" becomes "1.5",
    // while "a;b" stays whole because no blank precedes the ';'.
    for (size_t at = 1; at < value.size(); ++at) {
        if ((value[at] == ';' || value[at] == '#') &&
            (value[at - 1] == ' ' || value[at - 1] == '\t')) {
            return Trimmed(value.substr(0, at));
        }
    }
    return Trimmed(value);
}

// Keys and sections are matched as SimpleIni matches them: without regard to case.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, so the result does not depend on the process locale; bytes outside
        // ASCII must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The cut counts the raw bytes, before escaping, so the shown text can be longer than the limit
// once control characters are written out.
std::string Quoted(std::string_view value) {
    std::string shown = EscapeControlCharacters(value.substr(0, kQuotedValueChars));
    if (value.size() > kQuotedValueChars) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

// Formats range bounds and fallback values for the problem lines, such as 3600.0. One decimal is
// enough for those, and the fixed buffer suits numbers of that size.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// An empty result means neither list matched, which keeps "unreadable" apart from false so that
// the caller can leave its default in place.
std::optional<bool> ParseBoolean(std::string_view text) {
    for (const char* yes : {"true", "yes", "on", "1"}) {
        if (SameName(text, yes)) {
            return true;
        }
    }
    for (const char* no : {"false", "no", "off", "0"}) {
        if (SameName(text, no)) {
            return false;
        }
    }
    return std::nullopt;
}

// from_chars ignores the locale, so the decimal mark is a point on every system. It stops at the
// first character it can't use, and comparing its end pointer with the text's end refuses partial
// matches: "1,5" stops at the comma and is rejected instead of being read as 1. It also accepts
// "inf" and "nan", which the finite check turns away.
std::optional<double> ParseNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

enum class Section { kNone, kFeatures, kIntensity, kLink, kUnknown };

// Where each key the file sets stands, so a line can name it: the last line of a key wins, as
// it does in SimpleIni.
struct KeyPlace {
    // Part of the key's identity: "Blows" is a key in both [Features] and [Intensity].
    Section section;
    std::string key;  // as the file spells it, which SimpleIni looks it up by
    int line;
};

// Lives for one reading. It borrows the text and writes into the caller's SettingsReading, so both
// must outlive it.
class SettingsText {
public:
    SettingsText(std::string_view text, const std::string& fileName, SettingsReading& reading)
        : text_(text), fileName_(EscapeControlCharacters(fileName)), reading_(reading) {}

    void Read() {
        // With multiKey off, a repeated key keeps its last value. Places() drops earlier
        // occurrences to match, so the line named in a problem is the one the value came from.
        CSimpleIniA ini(/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false);
        if (ini.LoadData(text_.data(), text_.size()) < 0) {
            reading_.problems.push_back(FileLine() +
                                        " could not be read as settings; using the defaults.");
            return;
        }
        for (const KeyPlace& place : Places()) {
            // GetValue gives null for a key it does not hold, and a string_view must not be built
            // from a null pointer.
            const char* value = ini.GetValue(SectionName(place.section), place.key.c_str());
            Apply(place, WithoutTrailingComment(value != nullptr ? value : ""));
        }
        // Named in the order of the file's lines, as a player reads it.
        std::stable_sort(problems_.begin(), problems_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The line number served only for sorting and is already inside the text, so just the text
        // moves on.
        for (auto& [line, text] : problems_) {
            reading_.problems.push_back(std::move(text));
        }
    }

private:
    std::string FileLine() const { return "Settings file \"" + fileName_ + "\""; }
    std::string AtLine(int line) const {
        return FileLine() + " line " + std::to_string(line) + ": ";
    }

    void Problem(int line, const std::string& text) {
        problems_.emplace_back(line, AtLine(line) + text);
    }

    static const char* SectionName(Section section) {
        switch (section) {
            case Section::kFeatures:
                return kFeaturesSection;
            case Section::kIntensity:
                return kIntensitySection;
            case Section::kLink:
                return kLinkSection;
            default:
                return "";
        }
    }

    // Decides what Places() lists, and Apply() relies on it: a key accepted here needs a branch
    // there that stores its value.
    static bool KnownKey(Section section, std::string_view key) {
        switch (section) {
            case Section::kFeatures:
                for (const FeltFeatureRow& row : kFeltFeatureRows) {
                    if (SameName(key, row.key)) {
                        return true;
                    }
                }
                return false;
            case Section::kIntensity:
                for (const char* kindKey : kIntensityKindKeys) {
                    if (SameName(key, kindKey)) {
                        return true;
                    }
                }
                return SameName(key, kOverallKey);
            case Section::kLink:
                return SameName(key, kReconnectKey) || SameName(key, kReconnectIntervalKey);
            default:
                return false;
        }
    }

    // Walks the lines once: every line that is not a comment, a blank, a section or a key of a
    // known section is named, and the known keys are listed with their lines.
    std::vector<KeyPlace> Places() {
        std::vector<KeyPlace> places;
        Section section = Section::kNone;
        int line = 0;
        size_t start = 0;
        // The <= lets the piece after the last '\n' be visited too, even when it is empty. With no
        // '\n' left, end is the text's size and start becomes size + 1, which ends the loop.
        while (start <= text_.size()) {
            const size_t end = std::min(text_.find('\n', start), text_.size());
            std::string_view content = Trimmed(text_.substr(start, end - start));
            start = end + 1;
            // Counted before any skip, so blank lines and comments keep the numbers in step with
            // what an editor shows.
            ++line;
            // A UTF-8 byte order mark can stand only at the very start. Left in place, it would
            // hide the '[' or ';' that decides what kind of line this is.
            if (line == 1 && content.substr(0, 3) == "\xEF\xBB\xBF") {
                content = Trimmed(content.substr(3));
            }
            if (content.empty() || content.front() == ';' || content.front() == '#') {
                continue;
            }
            if (content.front() == '[') {
                const size_t close = content.find(']');
                // The length is close - 1 because the name starts at index 1: in "[Link]" the ']'
                // is at 5, which gives 4 characters.
                const std::string_view name = Trimmed(content.substr(
                    1, close == std::string_view::npos ? std::string_view::npos : close - 1));
                section = SameName(name, kFeaturesSection)    ? Section::kFeatures
                          : SameName(name, kIntensitySection) ? Section::kIntensity
                          : SameName(name, kLinkSection)      ? Section::kLink
                                                              : Section::kUnknown;
                if (section == Section::kUnknown) {
                    Problem(line, "unknown section [" + EscapeControlCharacters(name) +
                                      "]; its keys are ignored.");
                }
                continue;
            }
            // Tested before the section checks, so a line without '=' is named even inside an
            // unknown section, whose keys are otherwise passed over silently.
            const size_t equals = content.find('=');
            if (equals == std::string_view::npos) {
                Problem(line, Quoted(content) + " is not a key = value line; ignored.");
                continue;
            }
            const std::string_view key = Trimmed(content.substr(0, equals));
            if (section == Section::kUnknown) {
                continue;  // named once, at its header
            }
            if (section == Section::kNone) {
                Problem(line, "key " + EscapeControlCharacters(key) +
                                  " stands before any section; ignored.");
                continue;
            }
            if (!KnownKey(section, key)) {
                Problem(line, "unknown key " + EscapeControlCharacters(key) + " in [" +
                                  SectionName(section) + "]; ignored.");
                continue;
            }
            // A key given again replaces the earlier one, in SimpleIni as here.
            std::erase_if(places, [&](const KeyPlace& earlier) {
                return earlier.section == section && SameName(earlier.key, key);
            });
            places.push_back({section, std::string(key), line});
        }
        return places;
    }

    std::string Named(const KeyPlace& place) const {
        return std::string("[") + SectionName(place.section) + "] " +
               EscapeControlCharacters(place.key) + " = ";
    }

    // The caller must put the default in target first: on a failed parse it is left untouched and
    // quoted in the problem as the value in use.
    void ReadBoolean(const KeyPlace& place, std::string_view value, bool& target) {
        if (const std::optional<bool> parsed = ParseBoolean(value)) {
            target = *parsed;
            return;
        }
        Problem(place.line, Named(place) + Quoted(value) + " is not true or false; using " +
                                (target ? "true." : "false."));
    }

    // Both bounds are allowed values. An out-of-range number is not clamped: with limits 0.0 and
    // 2.0, an entry of 2.5 leaves the default already in target, not 2.0.
    void ReadNumber(const KeyPlace& place, std::string_view value, double lowest, double highest,
                    double& target) {
        const std::optional<double> parsed = ParseNumber(value);
        if (!parsed) {
            Problem(place.line, Named(place) + Quoted(value) + " is not a number; using " +
                                    Number(target) + ".");
        } else if (*parsed < lowest || *parsed > highest) {
            Problem(place.line, Named(place) + Quoted(value) + " is out of range " +
                                    Number(lowest) + " to " + Number(highest) + "; using " +
                                    Number(target) + ".");
        } else {
            target = *parsed;
        }
    }

    // Each branch sets the default before parsing, since the read helpers report whatever target
    // holds as the fallback.
    void Apply(const KeyPlace& place, std::string_view value) {
        PlayerSettings& settings = reading_.settings;
        switch (place.section) {
            case Section::kFeatures:
                for (const FeltFeatureRow& row : kFeltFeatureRows) {
                    if (SameName(place.key, row.key)) {
                        bool enabled = row.enabledByDefault;
                        ReadBoolean(place, value, enabled);
                        settings.featureEnabled[static_cast<size_t>(row.feature)] = enabled;
                    }
                }
                return;
            case Section::kIntensity:
                if (SameName(place.key, kOverallKey)) {
                    settings.overallScale = 1.0;
                    ReadNumber(place, value, kLowestScale, kHighestScale, settings.overallScale);
                }
                // The index serves both arrays, so the key list must stay in the order of
                // IntensityKind, by which ScaleOf() later looks up kindScale.
                for (size_t kind = 0; kind < kIntensityKindCount; ++kind) {
                    if (SameName(place.key, kIntensityKindKeys[kind])) {
                        settings.kindScale[kind] = 1.0;
                        ReadNumber(place, value, kLowestScale, kHighestScale,
                                   settings.kindScale[kind]);
                    }
                }
                return;
            case Section::kLink:
                if (SameName(place.key, kReconnectKey)) {
                    settings.reconnect = false;
                    ReadBoolean(place, value, settings.reconnect);
                } else {
                    // A plain else is enough because KnownKey() admits only two keys in this
                    // section; a third would need its own branch here.
                    settings.reconnectSeconds = kDefaultReconnectSeconds;
                    ReadNumber(place, value, kLowestReconnectSeconds, kHighestReconnectSeconds,
                               settings.reconnectSeconds);
                }
                return;
            default:
                return;
        }
    }

    std::string_view text_;
    std::string fileName_;
    SettingsReading& reading_;
    std::vector<std::pair<int, std::string>> problems_;  // by line
};

}  // namespace

// The factors multiply: an overall of 1.5 with a kind of 2.0 gives 3.0. With both at their
// highest, 2.0, the result is 4.0, so it can exceed the limit of a single scale.
double PlayerSettings::ScaleOf(FeltFeature feature) const {
    return overallScale * kindScale[static_cast<size_t>(RowOf(feature).kind)];
}

// Rounds instead of truncating, so a product that lands a hair below a whole number does not lose
// a millisecond; 2.5 seconds gives 2500.
int64_t PlayerSettings::ReconnectIntervalMilliseconds() const {
    return static_cast<int64_t>(std::llround(reconnectSeconds * 1000.0));
}

// Indexes by the enum's value without searching, so the table's rows must stand in the order of
// FeltFeature. A row out of place would give a feature another one's kind.
const FeltFeatureRow& RowOf(FeltFeature feature) {
    return kFeltFeatureRows[static_cast<size_t>(feature)];
}

SettingsReading ReadPlayerSettingsText(std::string_view text, const std::string& fileName) {
    SettingsReading reading;
    reading.fileFound = true;
    SettingsText(text, fileName, reading).Read();
    return reading;
}

SettingsReading ReadPlayerSettingsFile(const std::string& path) {
    const std::string named = "Settings file \"" + EscapeControlCharacters(path) + "\"";
    std::error_code error;
    const std::filesystem::path file = std::filesystem::u8path(path);
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Tested before the error code, which may be set for a missing file as well; the other order
    // could report an absent file as unreadable.
    if (status.type() == std::filesystem::file_type::not_found) {
        return {};  // no file: the design's values, and nothing to say
    }
    // Settings stay at their defaults in this result; fileFound is what tells an unusable file
    // from an absent one.
    SettingsReading unread;
    unread.fileFound = true;
    if (error || !std::filesystem::is_regular_file(status)) {
        unread.problems.push_back(named + " cannot be read; using the defaults.");
        return unread;
    }
    std::ifstream stream(file, std::ios::binary);
    // One byte more than the limit, so an oversized file shows itself without being read whole:
    // 65536 bytes pass, and a 65537th fills the buffer and is refused below.
    std::string text(kMaxSettingsFileBytes + 1, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets both the fail and end-of-file flags, which is the normal
    // case. Failure without end-of-file means the file did not open or the read broke off.
    if (stream.bad() || (!stream && !stream.eof())) {
        unread.problems.push_back(named + " cannot be read; using the defaults.");
        return unread;
    }
    text.resize(static_cast<size_t>(stream.gcount()));
    if (text.size() > kMaxSettingsFileBytes) {
        unread.problems.push_back(named + " is larger than " +
                                  std::to_string(kMaxSettingsFileBytes) +
                                  " bytes, too large for a settings file; not read, using the "
                                  "defaults.");
        return unread;
    }
    // Passes the path unescaped because SettingsText escapes the name itself.
    return ReadPlayerSettingsText(text, path);
}

}  // namespace SkyrimVR_Korvane
