/*
 * Times encrypting, decrypting and cleaning one fixed phone number with Google Benchmark, passing
 * each result to DoNotOptimize so the compiler cannot drop the call as unused.
 */
#include <benchmark/benchmark.h>

#include "core/CommonHelpers.h"
#include "core/StringCipher.h"

static void BM_CipherEncrypt(benchmark::State &state)
{
    const QString number = QStringLiteral("13812345678");
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher_encrypt_string(number));
}
BENCHMARK(BM_CipherEncrypt);

static void BM_CipherDecrypt(benchmark::State &state)
{
    // Encrypted once before the loop, so the timing covers decryption alone.
    const QString hex = cipher_encrypt_string(QStringLiteral("13812345678"));
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher_decrypt_string(hex));
}
BENCHMARK(BM_CipherDecrypt);

static void BM_CleanPhoneNumber(benchmark::State &state)
{
    const QString raw = QStringLiteral("+86 (010) 8765-4321\u00A0*");
    for (auto _ : state)
        benchmark::DoNotOptimize(clean_phone_number(raw));
}
BENCHMARK(BM_CleanPhoneNumber);
