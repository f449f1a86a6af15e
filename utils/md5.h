// MD5 digests (RFC 1321) over OpenSSL's EVP interface; the watermark code fingerprints
// the image files it embeds with it. One object per thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;

class MD5Generator {
public:
    MD5Generator();
    virtual ~MD5Generator();
    MD5Generator(const MD5Generator&) = delete;
    MD5Generator& operator=(const MD5Generator&) = delete;

    // Starts a digest; a digest still running is finished and discarded. The digest reads
    // zero until End. When MD5 is unavailable nothing is hashed and the digest stays zero.
    void Begin();
    // Adds bytes to the running digest; nothing when none is running.
    void Update(const void* data, size_t length);
    // Finishes the running digest; nothing when none is running.
    void End();

    bool IsBusy() const { return busy_; }
    // The 16 digest bytes of the last End (zero before).
    const uint8_t* GetDigest() const { return digest_; }

private:
    bool busy_ = false;
    evp_md_ctx_st* context_ = nullptr;
    uint8_t digest_[16] = {};
};
