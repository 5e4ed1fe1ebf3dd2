// The upload job layer against the local service: job ids, multipart bodies as the service parses
// them, token renewal on "errno" 101, and the ends its receivers hear.
#include <QFile>

#include "HttpJobTestSupport.h"
#include "core/HttpUpLoadClass.h"
#include "core/WebApiHooks.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"

namespace {

// The same path builds the upload URL, selects the fault and filters the received requests, so the
// three cannot drift apart.
const QString kAvatarPath = QStringLiteral("/user/set_avatar.php");

class HttpUpload : public WebServiceFixture
{
protected:
    // The login comes first because uploads carry the stored user id and token. Its own requests
    // are then cleared, so a test starts with an empty list.
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        ASSERT_TRUE(webLogin());
        server.clearReceived();
    }

    QString avatarUrl() const { return server.baseUrl() + kAvatarPath; }

    // The avatar upload as the profile layer sends it.
    int uploadAvatar(const QByteArray &data, const QString &key, RecordingReceiver *to)
    {
        // The key doubles as the file name: "k1" is sent as k1.jpg and comes back in the
        // receiver's info. The answer is the job id, or -1 when nothing was queued.
        return HttpUpLoadClass::sharedUpLoadInstance()->uploadDataFileName(data, key + QStringLiteral(".jpg"),
            QStringLiteral("imageurl"), avatarUrl(), {}, { { QStringLiteral("downLoadKey"), key } }, to);
    }

    bool waitForEnds(const RecordingReceiver &r, int count)
    {
        return testutil::waitUntil([&] { return r.ends.size() >= count; });
    }

    // Token renewal sends login requests in between, so counting all requests would give the wrong
    // number of uploads.
    QList<ApiRequest> avatarRequests() const
    {
        QList<ApiRequest> out;
        for (const ApiRequest &r : server.received()) {
            if (r.path == kAvatarPath)
                out.append(r);
        }
        return out;
    }

    RecordingReceiver receiver;
};

// Walks through the ways an upload is accepted or refused: empty names and addresses, a file or
// request key that is already queued, and a queue that was cancelled. Job lookup and retry counts
// are checked while the jobs still wait.
TEST_F(HttpUpload, JobIdsCountUpAndRefusalsAnswerMinusOne)
{
    auto *up = HttpUpLoadClass::sharedUpLoadInstance();
    const QString file = testutil::homeDir() + QStringLiteral("/pic.jpg");
    // The file exists, so the refusal for an empty URL below cannot be put down to a missing file.
    ASSERT_TRUE(testutil::writeFile(file, "jpeg bytes"));
    const QVariantMap keyed { { QStringLiteral("WebApiRequestKey"), QStringLiteral("same") } };

    EXPECT_EQ(uploadAvatar("a", QStringLiteral("k1"), &receiver), 1);
    EXPECT_EQ(uploadAvatar("b", QStringLiteral("k2"), &receiver), 2);
    // Nothing the receivers are told can remove a job before the user-interface thread runs, so the
    // duplicates below meet their first job still queued.
    struct Refusal
    {
        const char *label;
        std::function<int()> upload;
    };
    const Refusal refusals[] = {
        { "empty field name",
            [&] { return up->uploadDataFileName("x", "x.jpg", QString(), avatarUrl(), {}, {}, &receiver); } },
        { "empty URL",
            [&] {
                return up->uploadDataForKeyUrlRequestinfo("x", QStringLiteral("f"), QString(), {}, &receiver);
            } },
        { "file with empty URL",
            [&] { return up->uploadFile(file, QStringLiteral("f"), {}, &receiver, QString()); } },
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.upload(), -1);
        // A refusal uses up no id: the next accepted upload still gets 3.
        EXPECT_EQ(up->fileId(), 2);
    }
    // The same path to the same address is accepted once as job 3 and refused while that job is
    // queued.
    EXPECT_EQ(
        up->uploadFileWithFilePathForKeyUrl(file, QStringLiteral("imageurl"), avatarUrl(), {}, &receiver), 3);
    EXPECT_EQ(
        up->uploadFileWithFilePathForKeyUrl(file, QStringLiteral("imageurl"), avatarUrl(), {}, &receiver),
        -1);
    // With no file involved, the duplicate is recognised by the "WebApiRequestKey" value in the
    // request info.
    EXPECT_EQ(up->uploadWithRequestInfo(keyed, avatarUrl(), &receiver), 4);
    EXPECT_EQ(up->uploadWithRequestInfo(keyed, avatarUrl(), &receiver), -1);
    EXPECT_EQ(up->fileId(), 4);

    const auto first = up->CanFindRequesykeyInJobsByFileID(1);
    ASSERT_TRUE(first);
    // A job that has not been resent already counts 1, not 0.
    EXPECT_EQ(up->getRetryCountByObject(first->requestObject.get()), 1);
    EXPECT_EQ(up->CanFindRequesykeyInJobsByKey(QStringLiteral("same"))->fileId, 4);
    // The stranger has the same URL as a queued job but is another object, so it must not be
    // found. Reading its count gives -1 and setting it gives false.
    HttpRequest stranger(avatarUrl());
    EXPECT_EQ(up->getRetryCountByObject(&stranger), -1);
    EXPECT_FALSE(up->setRetryCount2Object(&stranger, 5));

    // Four uploads were accepted, with ids 1 to 4, and each must end before the list can be empty.
    ASSERT_TRUE(waitForEnds(receiver, 4));
    EXPECT_TRUE(up->jobs().isEmpty());
    EXPECT_FALSE(receiver.offMainThread);
    // One at a time, in the order queued.
    QStringList order;
    for (const auto &end : receiver.ends)
        order.append(end.info.value(QStringLiteral("downLoadKey")).toString());
    // Jobs 3 and 4 were queued without a "downLoadKey" and give empty strings, so the first two
    // entries are the ones compared.
    EXPECT_EQ(order.mid(0, 2), (QStringList { "k1", "k2" }));

    // Once everything is cancelled the queue is gone, and an upload says that nothing was queued.
    up->cancelAllRequest();
    EXPECT_EQ(uploadAvatar("c", QStringLiteral("k3"), &receiver), -1);
    EXPECT_TRUE(up->jobs().isEmpty());
}

// Follows one upload all the way: the parts as the service parsed them, the reply as the receiver
// got it, and the file as it lies on the service's disk.
TEST_F(HttpUpload, MultipartBodyArrivesAsTheServiceParsesIt)
{
    // Bytes that look like a boundary line, a NUL and a non-ASCII run must survive intact.
    QByteArray image("\xff\xd8\r\n--boundary\r\n\0tail", 20);
    // With 70000 more bytes the part is larger than 64 KiB, so the later comparison covers more
    // than a short body.
    image += QByteArray(70000, 'j');
    const QVariantMap post { { QStringLiteral("nick"), QStringLiteral("小明") },
        { QStringLiteral("we\"ird\r\nname"), QStringLiteral("v") } };
    auto *up = HttpUpLoadClass::sharedUpLoadInstance();
    ASSERT_EQ(up->uploadDataFileName(image, QStringLiteral("u1.jpg"), QStringLiteral("imageurl"), avatarUrl(),
                  post, { { QStringLiteral("downLoadKey"), QStringLiteral("u1") } }, &receiver),
        1);
    ASSERT_TRUE(waitForEnds(receiver, 1));

    // Taking the value by position gives an empty request if none arrived, and the size check then
    // fails cleanly instead of reading past the list.
    const ApiRequest got = avatarRequests().value(0);
    ASSERT_EQ(got.files.size(), 1);
    EXPECT_EQ(got.files[0].name, QStringLiteral("imageurl"));
    EXPECT_EQ(got.files[0].fileName, QStringLiteral("u1.jpg"));
    EXPECT_EQ(got.files[0].data, image);
    EXPECT_EQ(got.params.value(QStringLiteral("nick")), QStringLiteral("小明"));
    // A quote or line break in a field name cannot end the header: it arrives percent-encoded.
    EXPECT_EQ(got.params.value(QStringLiteral("we%22ird%0D%0Aname")), QStringLiteral("v"));
    EXPECT_EQ(got.apiUserId, QStringLiteral("100001"));
    // Compared with the store rather than a fixed text, since the token comes from the login in
    // SetUp.
    EXPECT_EQ(got.apiToken, UserInfoManager::sharedInstance()->getLoginToken());
    EXPECT_EQ(got.userAgent, HttpRequest::defaultUserAgentString());

    const RecordingReceiver::End end = receiver.ends.value(0);
    EXPECT_TRUE(end.finished);
    const QVariantMap reply = parseApiReply(end.reply).value_or(QVariantMap());
    EXPECT_EQ(reply.value(QStringLiteral("errno")).toInt(), 0);
    const QString stored
        = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("imageurl")).toString();
    // The service builds the stored name from the user id and the sent file name: 100001 and
    // u1.jpg give 100001_u1.jpg.
    EXPECT_TRUE(stored.endsWith(QStringLiteral("/avatar/100001_u1.jpg"))) << qPrintable(stored);
    EXPECT_EQ(testutil::readFile(server.files().avatarPath(QStringLiteral("100001_u1.jpg"))), image);

    // A file field carries the file's own name and content.
    const QString file = testutil::homeDir() + QStringLiteral("/face.png");
    ASSERT_TRUE(testutil::writeFile(file, "png bytes"));
    ASSERT_EQ(
        up->uploadFileWithFilePathForKeyUrl(file, QStringLiteral("imageurl"), avatarUrl(), {}, &receiver), 2);
    ASSERT_TRUE(waitForEnds(receiver, 2));
    const ApiRequest second = avatarRequests().value(1);
    ASSERT_EQ(second.files.size(), 1);
    EXPECT_EQ(second.files[0].fileName, QStringLiteral("face.png"));
    // The content is plain text, so the type has to follow from the .png ending and not from the
    // bytes.
    EXPECT_EQ(second.files[0].contentType, QStringLiteral("image/png"));
    EXPECT_EQ(second.files[0].data, QByteArray("png bytes"));
}

TEST_F(HttpUpload, ExpiredTokenIsRenewedOffTheUserInterfaceThreadAndSentOnce)
{
    struct Case
    {
        const char *label;
        int expiredReplies; // avatar replies with errno 101 in a row
        bool passwordStillOk; // whether the web login can renew the token
        bool finished;
        int avatarRequests;
    };
    // One expired reply costs a renewal and a second request, which succeeds. Two in a row show
    // that the resend happens once: the second 101 ends the job as failed with no third request.
    // When the login is refused there is nothing to resend with, so one request is all the service
    // sees, yet the receiver must still hear an end.
    const Case cases[] = {
        { "renewed, resent, finished", 1, true, true, 2 },
        { "expired again after renewal: failed", 2, true, false, 2 },
        { "renewal refused: failed, not lost", 1, false, false, 1 },
    };
    int loginsOnMain = 0;
    int logins = 0;
    auto &h = WebApiHooks::instance();
    // The hook serves as a probe for logins: it counts them and notes whether they ran on the main
    // thread.
    h.takeSipServerList = [&](const QVariantMap &) {
        ++logins;
        loginsOnMain += platform::isMainThread() ? 1 : 0;
        return false;
    };
    auto *up = HttpUpLoadClass::sharedUpLoadInstance();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The password stored here decides whether the renewal can succeed. In the last case the
        // login is turned away.
        storeAccount("13800000001", c.passwordStillOk ? "demo1234" : "not-the-password");
        server.faults().clear();
        server.faults().add(
            { FaultInjector::Kind::UploadTokenExpired, QString(), kAvatarPath, c.expiredReplies, 0 });
        server.clearReceived();
        receiver.ends.clear();

        const QString key = QStringLiteral("e%1").arg(++n);
        // Ids go on counting from case to case, so the check asks for a positive one and not for a
        // particular number.
        ASSERT_GT(uploadAvatar("img", key, &receiver), 0);
        ASSERT_TRUE(waitForEnds(receiver, 1));
        // The wait is content with one end or more. This catches a job that reports both the
        // expired try and the resend.
        EXPECT_EQ(receiver.ends.size(), 1);
        EXPECT_EQ(receiver.ends[0].finished, c.finished);
        EXPECT_EQ(receiver.ends[0].info.value(QStringLiteral("downLoadKey")).toString(), key);
        EXPECT_EQ(avatarRequests().size(), c.avatarRequests);
        EXPECT_TRUE(up->jobs().isEmpty());
        if (c.finished) {
            EXPECT_EQ(HttpBaseClass::checkResponseStringErrno(receiver.ends[0].reply), 0);
            // The resend carried the renewed token.
            EXPECT_EQ(
                avatarRequests().constLast().apiToken, UserInfoManager::sharedInstance()->getLoginToken());
        }
    }
    // The first two cases renew once each. The refused login does not reach the hook, so the third
    // adds nothing.
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(loginsOnMain, 0);
    // The renewal runs off the main thread, but the reports that follow it must still arrive on
    // the main thread.
    EXPECT_FALSE(receiver.offMainThread);
}

TEST_F(HttpUpload, OnlyAJsonReplyCountsAsFinished)
{
    struct Case
    {
        const char *label;
        FaultInjector::Kind fault;
        bool finished;
    };
    // Three ways to miss a usable reply: a body that cannot be parsed, and two error statuses.
    // Status 489 counts as a plain failure here, unlike errno 101 inside a JSON reply, which
    // starts a renewal.
    const Case cases[] = {
        { "reply that is not JSON", FaultInjector::Kind::MalformedJson, false },
        { "status 500", FaultInjector::Kind::ServerError, false },
        { "token rejected with 489", FaultInjector::Kind::TokenExpired, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        server.faults().clear();
        server.faults().add({ c.fault, QString(), kAvatarPath, 1, 0 });
        receiver.ends.clear();
        ASSERT_GT(uploadAvatar("img", QStringLiteral("m"), &receiver), 0);
        ASSERT_TRUE(waitForEnds(receiver, 1));
        EXPECT_EQ(receiver.ends[0].finished, c.finished);
    }
    // An errno other than 0 is still a reply: the receiver reads it.
    server.faults().clear();
    receiver.ends.clear();
    // The service turns down this file name, but does so in a JSON reply with errno 400. The
    // upload therefore ends as finished, and it is left to the receiver to look at the errno.
    ASSERT_GT(
        HttpUpLoadClass::sharedUpLoadInstance()->uploadDataFileName("img", QStringLiteral("../../evil.jpg"),
            QStringLiteral("imageurl"), avatarUrl(), {}, {}, &receiver),
        0);
    ASSERT_TRUE(waitForEnds(receiver, 1));
    EXPECT_TRUE(receiver.ends[0].finished);
    EXPECT_EQ(HttpBaseClass::checkResponseStringErrno(receiver.ends[0].reply), 400);
}

// Both ways of cancelling must look the same from outside: the job leaves the list at once, its
// receiver hears nothing, and the queue takes the next upload.
TEST_F(HttpUpload, CancelledUploadIsReportedToNobody)
{
    struct Case
    {
        const char *label;
        // A pointer to the member function lets both cancels run through the same steps.
        void (HttpBaseClass::*cancel)(const QString &);
    };
    const Case cases[] = {
        { "receiver only: the transfer runs on", &HttpBaseClass::cancelDelegateOnlyByKey },
        { "transfer stopped", &HttpBaseClass::cancelCurrentDownLoad },
    };
    auto *up = HttpUpLoadClass::sharedUpLoadInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        receiver.ends.clear();
        server.clearReceived();
        // The 300 ms delay holds the reply back long enough for the cancel to come first, yet lets
        // the transfer in the first case run to its end before the next upload.
        server.faults().add({ FaultInjector::Kind::Slow, QString(), kAvatarPath, 1, 300 });
        ASSERT_GT(uploadAvatar("slow", QStringLiteral("slow"), &receiver), 0);
        // The request has to reach the service first, so that the cancel meets a transfer under
        // way and not a job still in the queue.
        ASSERT_TRUE(testutil::waitUntil([&] { return avatarRequests().size() == 1; }));
        (up->*c.cancel)(QStringLiteral("slow"));
        (up->*c.cancel)(QStringLiteral("no-such-key"));
        // Checked without waiting: the job must be gone when the cancel returns, even where the
        // transfer itself runs on. The unknown key just before must do no harm.
        EXPECT_TRUE(up->jobs().isEmpty());
        // The queue goes on, and the next upload's end comes after anything the first could report.
        ASSERT_GT(uploadAvatar("next", QStringLiteral("next"), &receiver), 0);
        ASSERT_TRUE(waitForEnds(receiver, 1));
        // Exactly one end, from the upload called "next". A late report of the cancelled one would
        // make it two or come first.
        EXPECT_EQ(receiver.ends.size(), 1);
        EXPECT_EQ(
            receiver.ends[0].info.value(QStringLiteral("downLoadKey")).toString(), QStringLiteral("next"));
        EXPECT_TRUE(receiver.ends[0].finished);
    }
}

} // namespace
