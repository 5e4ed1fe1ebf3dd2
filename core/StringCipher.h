#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The fixed-key cipher for phone numbers and server addresses exchanged with the service: 16-round TEA
// on 8-byte blocks with the service's own framing and block chaining, written as hexadecimal text with
// the low nibble first. Both sides must produce exactly these bytes.

// Largest plaintext the text wrappers encipher (bytes) and largest cipher text they decipher (characters).
constexpr std::size_t kCipherMaxPlainBytes = 494;
constexpr std::size_t kCipherMaxHexChars = 1023;

// Empty text for null or empty input, and for a plaintext longer than kCipherMaxPlainBytes.
QString cipher_encrypt_string(const QString &text);
// Null for null input; the input unchanged when it cannot be deciphered; null when the plaintext is not UTF-8.
QString cipher_decrypt_string(const QString &text);

// Byte-level layers. Each answers false on failure; out must hold the sizes named.
void tea_block_encipher(const std::uint32_t key[4], std::uint8_t block[8]);
void tea_block_decipher(const std::uint32_t key[4], std::uint8_t block[8]);
// out needs in_len + 17 bytes.
bool tea_padded_encrypt(const std::uint8_t *in, std::size_t in_len, const std::uint8_t key[16], std::uint8_t *out,
                        std::size_t *out_len);
// out needs in_len bytes.
bool tea_padded_decrypt(const std::uint8_t *in, std::size_t in_len, const std::uint8_t key[16], std::uint8_t *out,
                        std::size_t *out_len);
// out needs 2 * (in_len + 17) characters.
bool encrypt_then_hex_encode(const std::uint8_t *in, std::size_t in_len, const std::uint8_t key[16], char *out,
                             std::size_t *out_len);
// out needs hex_len / 2 bytes.
bool hex_decode_then_decrypt(const char *hex, std::size_t hex_len, const std::uint8_t key[16], std::uint8_t *out,
                             std::size_t *out_len);
char hex_nibble_char(unsigned value);
unsigned hex_nibble_value(char c);
