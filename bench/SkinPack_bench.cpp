// Download and unpack of a realistic theme pack (about 2 MB, 150 images) through the local service.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include "core/HttpRequest.h"
#include "service/WebApiServer.h"
#include "settings/SafeZipExtractor.h"

// One service serves all iterations, while each iteration downloads and unpacks into a fresh
// temporary folder. Creating and removing that folder is timed too.
static void BM_ThemePackDownloadAndUnpack(benchmark::State &state)
{
    WebApiServer server;
    if (!server.start(WebApiServer::Options())) {
        state.SkipWithError("service did not start");
        return;
    }
    const QString url = server.baseUrl() + QStringLiteral("/resource/theme_3.zip");
    qint64 bytes = 0;
    for (auto _ : state) {
        QTemporaryDir work;
        const QString zip = work.filePath(QStringLiteral("3_1.zip"));
        const auto request = std::make_shared<HttpRequest>(url);
        request->setDownloadDestinationPath(zip);
        if (!request->run() || request->responseStatusCode() != 200) {
            state.SkipWithError("download failed");
            // SkipWithError does not leave a range-based loop by itself; the break does, and
            // server.stop() below still runs.
            break;
        }
        // Adds the zip's size on disk, so the throughput is in compressed bytes although the time
        // includes unpacking.
        bytes += QFileInfo(zip).size();
        if (!SafeZipExtractor::extract(zip, work.filePath(QStringLiteral("ThemePack_3_1"))).isEmpty()) {
            state.SkipWithError("unpack failed");
            break;
        }
    }
    state.SetBytesProcessed(bytes);
    server.stop();
}
BENCHMARK(BM_ThemePackDownloadAndUnpack)->Unit(benchmark::kMillisecond);
