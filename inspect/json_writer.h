#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Writes one JSON document to a stream as it goes, so that a long one (the
// sector map of every track of 64 images, a report on thousands of files)
// needs no more memory than its largest piece. The pieces are nlohmann-json
// values, serialised by the library; this only puts them in their objects
// and arrays. Text that is not UTF-8 is written with U+FFFD in place of
// the bytes that are not.
//
// Each piece is serialised before anything of it is written, so that a
// piece that fails (no memory for it) leaves the document as it was, and
// closeTo can end it soundly. The calls that take no nlohmann-json value
// allocate nothing (up to 16 levels deep), so that a document can be ended
// when no memory is left.
class JsonWriter {
public:
    explicit JsonWriter(std::FILE* out);

    void beginObject();
    // An object whose first members are those of `object`.
    void beginObject(const nlohmann::ordered_json& object);
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the object being written.
    void key(const std::string& name);
    // The same for a name of plain ASCII letters, digits and underscores.
    void key(const char* plainName);
    void value(const nlohmann::ordered_json& value);
    void number(std::int64_t value);
    // A string of plain printable ASCII with no quote or backslash.
    void plainString(const char* text);
    void null();
    // Elements of the array being written, serialised already, with ","
    // between them and none before the first: a long array in large pieces.
    void elements(std::string_view text);
    // Every member of `object`, in its order, as members of the object
    // being written: all of them or, on a failure, none.
    void members(const nlohmann::ordered_json& object);
    // How many objects and arrays are open.
    std::size_t depth() const { return open_.size(); }
    // Closes the objects and arrays opened since depth() was `depth`, a key
    // left without its value taking null: what a piece cut short by a
    // failure left open.
    void closeTo(std::size_t depth);
    // A line end after the document.
    void endDocument();

private:
    struct Open {
        bool object;
        bool hasMember;  // whether it holds a member already
    };

    void beforeValue();
    void begin(bool object);
    void write(const std::string& text);
    // The members of `object` as the text that follows the object's
    // opening brace or a comma.
    static std::string membersText(const nlohmann::ordered_json& object);

    std::FILE* out_;
    std::vector<Open> open_;
    bool afterKey_ = false;
};
