// A zero-terminated copy of a text whose terminating zero is the last readable byte before an
// unreadable page: a parser that reads past the end of its text faults at once, also inside a
// library that was built without the sanitizers (TinyXML from the system).
#pragma once

#include <cstddef>
#include <string>

class GuardedText {
public:
    explicit GuardedText(const std::string& text);
    ~GuardedText();
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    const char* c_str() const { return text_; }

private:
    void* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    const char* text_ = "";
};
