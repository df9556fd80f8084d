/*
 * Parses JSON by recursive descent over a single position in the text. Value looks at the first
 * character and hands over to the method for that kind, and Array and Object call Value again for
 * what they contain. Each method starts at its first character and leaves the position just after
 * its last. Errors end the parse with an exception, so no partial value is returned.
 */
#include "JsonReader.h"

#include <stdexcept>

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : Text(text) {}

    JsonValue Document() {
        JsonValue value = Value();
        SkipBlanks();
        if (Pos != Text.size())
            Fail("text after the value");
        return value;
    }

private:
    // Only a reference: the text must outlive the parser, as it does within ParseJson.
    const std::string& Text;
    std::size_t Pos = 0;

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(Pos));
    }
    void SkipBlanks() {
        while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\n' || Text[Pos] == '\r' || Text[Pos] == '\t'))
            ++Pos;
    }
    // Skips blanks first and fails at the end of the text, so callers always get a real character
    // and Pos stands on it.
    char Peek() {
        SkipBlanks();
        if (Pos == Text.size())
            Fail("unexpected end");
        return Text[Pos];
    }
    void Expect(char c) {
        if (Peek() != c)
            Fail(std::string("expected ") + c);
        ++Pos;
    }
    // Moves on only when the whole word matches, so Value can try one word after another. What
    // follows is not checked here: in "truex" the x is left for the caller to reject.
    bool Literal(const std::string& word) {
        if (Text.compare(Pos, word.size(), word) != 0)
            return false;
        Pos += word.size();
        return true;
    }

    JsonValue Value() {
        const char c = Peek();
        JsonValue value;
        if (c == '{')
            return Object();
        if (c == '[')
            return Array();
        if (c == '"') {
            value.Kind = JsonValue::Type::String;
            value.String = String();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            value.Kind = JsonValue::Type::Number;
            value.Number = Number();
        } else if (Literal("true")) {
            value.Kind = JsonValue::Type::Boolean;
            value.Boolean = true;
        } else if (Literal("false")) {
            value.Kind = JsonValue::Type::Boolean;
        } else if (!Literal("null")) {
            Fail("no value");
        }
        return value;
    }

    // Integers only: "-12" is read, "1.5" and "1e3" fail. A lone "-" or a number beyond 64 bits
    // makes std::stoll throw its own exception instead of Fail's.
    std::int64_t Number() {
        const std::size_t begin = Pos;
        if (Text[Pos] == '-')
            ++Pos;
        while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9')
            ++Pos;
        if (Pos < Text.size() && (Text[Pos] == '.' || Text[Pos] == 'e' || Text[Pos] == 'E'))
            Fail("not an integer");
        return std::stoll(Text.substr(begin, Pos - begin));
    }

    // Called with Pos just after the backslash.
    char Escape() {
        const char c = Text.at(Pos++);
        switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'u': {
            const unsigned long code = std::stoul(Text.substr(Pos, 4), nullptr, 16);
            Pos += 4;
            if (code > 0xFF)
                Fail("a code point above 255");
            return static_cast<char>(code);
        }
        default:
            Fail("unknown escape");
        }
    }

    std::string String() {
        Expect('"');
        std::string text;
        while (true) {
            if (Pos >= Text.size())
                Fail("unterminated text");
            const char c = Text[Pos++];
            if (c == '"')
                return text;
            // Without the cast, bytes from 80 up would be negative where char is signed, and would
            // be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("a control character in a text");
            text += c == '\\' ? Escape() : c;
        }
    }

    JsonValue Array() {
        JsonValue value;
        value.Kind = JsonValue::Type::Array;
        Expect('[');
        // The empty array is settled here, since after this point a value is required: "[1,]"
        // fails with "no value".
        if (Peek() == ']') {
            ++Pos;
            return value;
        }
        while (true) {
            value.Elements.push_back(Value());
            if (Peek() != ',')
                break;
            ++Pos;
        }
        Expect(']');
        return value;
    }

    JsonValue Object() {
        JsonValue value;
        value.Kind = JsonValue::Type::Object;
        Expect('{');
        if (Peek() == '}') {
            ++Pos;
            return value;
        }
        while (true) {
            Peek();
            std::string key = String();
            Expect(':');
            // A repeated key is kept as a further member; operator[] finds the first one.
            value.Members.emplace_back(key, Value());
            if (Peek() != ',')
                break;
            ++Pos;
        }
        Expect('}');
        return value;
    }
};

} // namespace

// Throws when the key is missing, and also for a value with no members at all, such as a number.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    for (const auto& member : Members)
        if (member.first == key)
            return member.second;
    throw std::out_of_range("no JSON member " + key);
}

// Kinds are not checked: an element that is no text still adds an entry, so positions match those
// of the array.
std::vector<std::string> JsonValue::Strings() const {
    std::vector<std::string> texts;
    for (const JsonValue& element : Elements)
        texts.push_back(element.String);
    return texts;
}

JsonValue ParseJson(const std::string& text) { return Parser(text).Document(); }
