#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace SkyrimVR_Korvane::pex {

// What a script of global native functions declares: the class, its flags and doc string, and
// each function's name, result, doc string and parameters. Type names are kept as the source
// spells them; the game reads them without regard to case.
struct NativeParameter {
    std::string name;
    std::string type;
};

struct NativeFunction {
    std::string name;
    std::string returnType;  // "None" when the declaration names no result
    std::string doc;
    std::vector<NativeParameter> parameters;
};

// The user flags of a script, as bits of the compiler's two flags.
constexpr uint32_t kHiddenFlag = 0x1;
constexpr uint32_t kConditionalFlag = 0x2;

struct ScriptDeclaration {
    std::string className;
    std::string doc;
    uint32_t userFlags = 0;
    std::vector<NativeFunction> functions;
};

// A source the tool does not take, with the line (from 1) where it goes wrong.
class SourceError : public std::runtime_error {
public:
    SourceError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// Reads a script source holding one Scriptname line (optionally Hidden and Conditional, and
// a {doc string}) and Global Native function declarations over the types Bool, Int, Float and
// String, with ; and ;/ /; comments. Anything else throws SourceError. `fileStem` is the file's
// name without ".psc": the game finds a class by its file, so the two must agree (any case).
ScriptDeclaration ReadPapyrusSource(const std::string& text, const std::string& fileStem);

}  // namespace SkyrimVR_Korvane::pex
