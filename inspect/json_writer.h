#pragma once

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
    // A line end after the document.
    void endDocument();

private:
    void beforeValue();
    void put(const nlohmann::ordered_json& value);

    std::FILE* out_;
    // For each open object or array: whether it holds a member already.
    std::vector<bool> hasMember_;
    bool afterKey_ = false;
};
