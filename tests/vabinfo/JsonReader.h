// A small JSON reader for the tests: objects, arrays, texts, integers,
// true, false and null. Each \u escape must name a code point below 256,
// which stands for the byte of the same number.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type Kind = Type::Null;
    bool Boolean = false;
    std::int64_t Number = 0;
    std::string String;
    std::vector<JsonValue> Elements;
    std::vector<std::pair<std::string, JsonValue>> Members;

    // The member of that name; throws std::out_of_range when there is none.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](std::size_t index) const { return Elements.at(index); }
    std::vector<std::string> Strings() const;
};

// Throws std::runtime_error when the text is not one JSON value.
JsonValue ParseJson(const std::string& text);
