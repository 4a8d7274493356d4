#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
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
// closeTo can end it soundly.
class JsonWriter {
public:
    explicit JsonWriter(std::FILE* out) : out_(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the object being written.
    void key(const std::string& name);
    void value(const nlohmann::ordered_json& value);
    // Every member of `object`, in its order, as members of the object
    // being written.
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

    std::FILE* out_;
    std::vector<Open> open_;
    bool afterKey_ = false;
};
