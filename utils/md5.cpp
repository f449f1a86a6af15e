/*
 * Hashes bytes in the order Begin, Update as often as needed, End; busy_ makes Update and End do
 * nothing outside a running digest.
 */
#include "utils/md5.h"

#include <cstring>

#include <openssl/evp.h>

MD5Generator::MD5Generator() : context_(EVP_MD_CTX_new()) {}

// EVP_MD_CTX_free accepts null, so a failed allocation needs no check.
MD5Generator::~MD5Generator() { EVP_MD_CTX_free(context_); }

void MD5Generator::Begin() {
    if (busy_) {
        unsigned char discarded[EVP_MAX_MD_SIZE];
        EVP_DigestFinal_ex(context_, discarded, nullptr);
        busy_ = false;
    }
    memset(digest_, 0, sizeof(digest_));
    // MD5 may be missing (no context, or a provider without it): nothing is hashed then.
    busy_ = context_ && EVP_DigestInit_ex(context_, EVP_md5(), nullptr) == 1;
}

void MD5Generator::Update(const void* data, size_t length) {
    if (busy_ && length > 0) EVP_DigestUpdate(context_, data, length);
}

void MD5Generator::End() {
    if (!busy_) return;
    busy_ = false;
    unsigned char result[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // On failure or another size than 16 bytes, digest_ keeps the zeros from Begin.
    if (EVP_DigestFinal_ex(context_, result, &size) == 1 && size == sizeof(digest_))
        memcpy(digest_, result, sizeof(digest_));
}
