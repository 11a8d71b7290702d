#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace SkyrimVR_Korvane {

// Tables that name a kind of magic by words found in a spell's or an art object's text match
// them this way: the text is lower-cased byte by byte (the C library's tolower in the default
// locale, so only A to Z change) and each keyword is searched as a plain byte substring, with no
// word boundaries.

std::string LowerCaseText(std::string_view text);

// True when any of `keywords` occurs in `loweredText`.
bool ContainsAny(std::string_view loweredText, const std::vector<std::string_view>& keywords);

// One row of a keyword table: any of its keywords selects its value.
template <class Value>
struct KeywordRow {
    std::vector<std::string_view> keywords;
    Value value;
};

// Lower-cases `text` and tries the rows top to bottom; the first row with a match wins.
// `fallback` when no row matches.
template <class Value>
Value MatchKeywordRows(std::string_view text, const std::vector<KeywordRow<Value>>& rows,
                       Value fallback) {
    const std::string lowered = LowerCaseText(text);
    for (const KeywordRow<Value>& row : rows) {
        if (ContainsAny(lowered, row.keywords)) {
            return row.value;
        }
    }
    return fallback;
}

}  // namespace SkyrimVR_Korvane
