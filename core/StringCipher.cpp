/*
 * Enciphers short texts to hexadecimal and back in layers: the string wrappers convert and limit
 * the text, the hex layer writes the bytes as digits, the padded layer frames and chains the
 * blocks, and the block functions run the rounds. Encryption goes down through these layers and
 * decryption retraces them in reverse. No state is kept between calls; the wrappers fetch the key
 * from DeploymentConfig each time.
 */
#include "core/StringCipher.h"

#include <QStringDecoder>

#include <cstring>
#include <vector>

#include "core/DeploymentConfig.h"

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kRounds = 16;

// Assembles the word from single bytes, so the result depends neither on the processor's byte
// order nor on alignment: 01 00 00 00 gives 1.
std::uint32_t loadLe(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void storeLe(std::uint32_t v, std::uint8_t *p)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

void keyWords(const std::uint8_t key[16], std::uint32_t words[4])
{
    for (int i = 0; i < 4; ++i)
        words[i] = loadLe(key + 4 * i);
}

void xor8(std::uint8_t *dst, const std::uint8_t *a, const std::uint8_t *b)
{
    for (int i = 0; i < 8; ++i)
        dst[i] = a[i] ^ b[i];
}

QByteArray keyBytes()
{
    QByteArray key = DeploymentConfig::cipherKey().toLatin1();
    // Cuts or zero-pads the configured key to exactly 16 bytes, because keyWords() reads that many
    // whatever the key's length.
    key.resize(16, '\0');
    return key;
}

} // namespace

void tea_block_encipher(const std::uint32_t k[4], std::uint8_t block[8])
{
    std::uint32_t y = loadLe(block), z = loadLe(block + 4), sum = 0;
    for (int i = 0; i < kRounds; ++i) {
        sum += kDelta;
        // The second line of the round uses the y just changed by the first, so the two can't be
        // swapped. The arithmetic relies on unsigned wrap-around at 32 bits.
        y += ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
        z += ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
    }
    storeLe(y, block);
    storeLe(z, block + 4);
}

void tea_block_decipher(const std::uint32_t k[4], std::uint8_t block[8])
{
    // Starts from the sum encryption ended with, 16 times kDelta modulo 2^32, which is 0xE3779B90.
    // The loop then undoes the half-rounds in reverse order, z before y.
    std::uint32_t y = loadLe(block), z = loadLe(block + 4), sum = kDelta * kRounds;
    for (int i = 0; i < kRounds; ++i) {
        z -= ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
        y -= ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
        sum -= kDelta;
    }
    storeLe(y, block);
    storeLe(z, block + 4);
}

bool tea_padded_encrypt(const std::uint8_t *in, std::size_t n, const std::uint8_t key[16], std::uint8_t *out,
                        std::size_t *out_len)
{
    if (!in || !out || n == 0)
        return false;
    // The frame is one head byte, fill + 2 padding bytes, the n data bytes and seven zeros,
    // rounded up to whole blocks. For n = 5, fill is 1 and total 16; for n = 6, fill is 0 and
    // total is again 16. The largest fill is 7, hence the n + 17 bytes that out must hold.
    const std::size_t fill = (8 - (n + 10) % 8) % 8;
    const std::size_t total = n + fill + 10;
    std::vector<std::uint8_t> framed(total, 0);
    // The low three bits of 0xA8 are clear, so they can carry fill (0 to 7) for the receiver.
    framed[0] = std::uint8_t(0xA8 | fill);
    std::memset(framed.data() + 1, 0xAD, fill + 2);
    std::memcpy(framed.data() + fill + 3, in, n);

    std::uint32_t k[4];
    keyWords(key, k);
    std::uint8_t prevPlain[8] = {}, prevCipher[8] = {}, x[8], c[8];
    for (std::size_t off = 0; off < total; off += 8) {
        xor8(x, framed.data() + off, prevCipher);
        std::memcpy(c, x, 8);
        tea_block_encipher(k, c);
        xor8(c, c, prevPlain);
        std::memcpy(out + off, c, 8);
        // Despite its name, prevPlain keeps the block after the XOR with the previous cipher
        // block, not the framed plaintext. Decryption depends on exactly this value.
        std::memcpy(prevPlain, x, 8);
        std::memcpy(prevCipher, c, 8);
    }
    *out_len = total;
    return true;
}

bool tea_padded_decrypt(const std::uint8_t *in, std::size_t len, const std::uint8_t key[16], std::uint8_t *out,
                        std::size_t *out_len)
{
    if (!in || !out || len == 0 || len % 8 != 0)
        return false;
    std::uint32_t k[4];
    keyWords(key, k);
    std::vector<std::uint8_t> framed(len);
    std::uint8_t prevX[8] = {}, prevCipher[8] = {}, x[8];
    for (std::size_t off = 0; off < len; off += 8) {
        // Mirrors the encryption: the XOR with the previous x comes off before the block is
        // deciphered, the one with the previous cipher block after it.
        xor8(x, in + off, prevX);
        tea_block_decipher(k, x);
        xor8(framed.data() + off, x, prevCipher);
        std::memcpy(prevX, x, 8);
        std::memcpy(prevCipher, in + off, 8);
    }
    // A wrong key or a foreign text normally shows here, as the seven closing bytes are then not
    // zero. len is at least 8, so the index can't wrap. out is still untouched when this fails.
    for (std::size_t i = len - 7; i < len; ++i) {
        if (framed[i] != 0)
            return false;
    }
    const std::size_t fill = framed[0] & 7;
    // Keeps the subtraction below from wrapping. A single block is refused here, since even with
    // fill 0 a frame needs 10 bytes.
    if (len < fill + 10)
        return false;
    const std::size_t n = len - fill - 10;
    std::memcpy(out, framed.data() + fill + 3, n);
    *out_len = n;
    return true;
}

char hex_nibble_char(unsigned value)
{
    return "0123456789abcdef"[value & 15];
}

// Any character that is not a hexadecimal digit counts as 0; there is no error result.
unsigned hex_nibble_value(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    return 0;
}

bool encrypt_then_hex_encode(const std::uint8_t *in, std::size_t in_len, const std::uint8_t key[16], char *out,
                             std::size_t *out_len)
{
    std::vector<std::uint8_t> cipher(in_len + 17);
    std::size_t len = 0;
    if (!tea_padded_encrypt(in, in_len, key, cipher.data(), &len))
        return false;
    for (std::size_t i = 0; i < len; ++i) {
        // The low nibble goes first, so the byte 0x1f is written "f1" and not "1f".
        out[2 * i] = hex_nibble_char(cipher[i] & 15);
        out[2 * i + 1] = hex_nibble_char(cipher[i] >> 4);
    }
    *out_len = 2 * len;
    return true;
}

bool hex_decode_then_decrypt(const char *hex, std::size_t hex_len, const std::uint8_t key[16], std::uint8_t *out,
                             std::size_t *out_len)
{
    if (!hex || hex_len % 2 != 0)
        return false;
    const std::size_t len = hex_len / 2;
    if (len == 0 || len % 8 != 0)
        return false;
    std::vector<std::uint8_t> cipher(len);
    for (std::size_t i = 0; i < len; ++i)
        cipher[i] = std::uint8_t(hex_nibble_value(hex[2 * i]) + 16 * hex_nibble_value(hex[2 * i + 1]));
    return tea_padded_decrypt(cipher.data(), len, key, out, out_len);
}

QString cipher_encrypt_string(const QString &text)
{
    if (text.isEmpty())
        return QString(QLatin1String(""));
    QByteArray plain = text.toUtf8();
    const qsizetype zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    // The limit counts UTF-8 bytes, not characters. 494 bytes frame to 504 and give 1008 digits;
    // 495 would frame to 512 and give 1024, more than kCipherMaxHexChars lets
    // cipher_decrypt_string() take.
    if (plain.isEmpty() || std::size_t(plain.size()) > kCipherMaxPlainBytes)
        return QString(QLatin1String(""));
    const QByteArray key = keyBytes();
    std::vector<char> hex(2 * (std::size_t(plain.size()) + 17));
    std::size_t hexLen = 0;
    if (!encrypt_then_hex_encode(reinterpret_cast<const std::uint8_t *>(plain.constData()), std::size_t(plain.size()),
                                 reinterpret_cast<const std::uint8_t *>(key.constData()), hex.data(), &hexLen))
        return QString(QLatin1String(""));
    return QString::fromLatin1(hex.data(), qsizetype(hexLen));
}

QString cipher_decrypt_string(const QString &text)
{
    if (text.isNull())
        return QString();
    const QByteArray hex = text.toLatin1();
    if (std::size_t(hex.size()) > kCipherMaxHexChars)
        return text;
    const QByteArray key = keyBytes();
    std::vector<std::uint8_t> plain(std::size_t(hex.size()) / 2 + 1);
    std::size_t len = 0;
    // A text that isn't in cipher form passes through as it is; eleven digits, for example, fail
    // on their odd length.
    if (!hex_decode_then_decrypt(hex.constData(), std::size_t(hex.size()),
                                 reinterpret_cast<const std::uint8_t *>(key.constData()), plain.data(), &len))
        return text;
    QByteArray bytes(reinterpret_cast<const char *>(plain.data()), qsizetype(len));
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return result;
}
