/*
 * Maps whole pages for each text, closes the last one to all access and sets the text flush
 * against it; the destructor unmaps everything.
 */
#include "fuzz/guarded_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "fuzz/fuzz_check.h"

GuardedText::GuardedText(const std::string& text) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Text plus its zero, rounded up to whole pages: with 4096-byte pages, 4095 characters take
    // one, 4096 take two.
    const size_t readable = (text.size() + 1 + page - 1) / page * page;
    mappingSize_ = readable + page;
    mapping_ = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    FUZZ_CHECK(mapping_ != MAP_FAILED);
    char* base = static_cast<char*>(mapping_);
    FUZZ_CHECK(mprotect(base + readable, page, PROT_NONE) == 0);
    char* start = base + readable - text.size() - 1;
    memcpy(start, text.data(), text.size());
    start[text.size()] = '\0';
    text_ = start;
}

GuardedText::~GuardedText() { munmap(mapping_, mappingSize_); }
