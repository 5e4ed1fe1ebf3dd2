#pragma once

// The one SIP user agent of the app: a process-wide wrapper over the stack's user-agent API. It holds
// at most one account and one call, turns the stack's events into the app's numbers and hands every
// event to one delegate on the user-interface thread. Callers get sua_result codes and never see the
// stack. Every operation on the account or the call takes the stack's global lock; threads other than
// the user-interface thread and the stack's worker register themselves (threadCheck) before calling.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Hooks.h"
#include "sip/CallState.h"
#include "sip/PjsuaCallback.h"
#include "sip/sua_result.h"

struct pjsua_reg_info;
struct pjsua_call_info;
struct pjsua_msg_data;
struct pjmedia_sdp_session;
struct cJSON;

// The kinds of network the app is on.
enum NetworkFlag : int {
    NetworkFlagNone = 0,
    NetworkFlagWifi = 1,
    NetworkFlagWwanFreeCalls = 2, // cellular, free calls over cellular allowed
    NetworkFlagWwanNoFreeCalls = 3, // cellular, free calls over cellular not allowed
    NetworkFlag2G = 4,
};

struct _AccountState
{
    std::int32_t accId = -1;
    std::int32_t registered = 0;
    std::int32_t busy = 0; // a call holds the line
    std::int32_t processingCallId = -1;
    std::int32_t processingIncomingCallId = -1;
    std::int64_t lastrecievedIncomingCall = 0;
    char userName[256] = {};
    char domainName[256] = {};
    std::int32_t serverPort = 0;
    std::int32_t lastCallStateNotified = 0;
};

class CPjsua
{
public:
    static constexpr int kRegisterExpirySec = 800;
    static constexpr int kForegroundKaTimeoutSec = 16;
    static constexpr int kBackgroundKaTimeoutSec = 7;
    static constexpr int kForegroundOptionsIntervalSec = 180;
    static constexpr int kBackgroundOptionsIntervalSec = 1000000;
    static constexpr int kForegroundRegisterExpireSec = 540;
    static constexpr int kBackgroundRegisterExpireSec = 800;
    static constexpr int kDelayedNetworkCheckMs = 3000;
    // Retries a second apart while the service refuses the registration's connection.
    static constexpr unsigned kRefusedRegistrationRetries = 10;

    // Before the first shareInstance. False, changing nothing, without a user agent or with a level
    // outside 0..6.
    static bool configure(const char *userAgent, const char *deviceId, int logLevel, bool logToFile);
    // The wrapper, set up on first use; nullptr when the set-up failed (the next call tries again).
    // Only the start and the login set it up: everything else asks existingInstance().
    static CPjsua *shareInstance();
    // The wrapper if it is set up, else nullptr; never sets one up. A hang-up, a question or a switch
    // that comes after the stack was torn down (a screen that goes late) must not bring it back.
    static CPjsua *existingInstance();
    // Tears the wrapper and the stack down (at application end).
    static void releaseSharedInstance();
    // Registers the calling thread with the stack once.
    static void threadCheck();
    // Asks the media endpoint's worker to load the media libraries and make the endpoint if they are not
    // yet (tens of ms the first time, a few hundred on a busy machine), ahead of a call's first stream or
    // sound; returns at once, from any thread.
    static void loadMediaLibraries();

    void setDelegate(PjsuaCallback *delegate) { setCallbackDelegate(delegate); }
    PjsuaCallback *callbackDelegate() const { return m_callbackDelegate.load(); }
    // Not owned: the delegate outlives its registration or clears it.
    void setCallbackDelegate(PjsuaCallback *delegate) { m_callbackDelegate = delegate; }
    void pjlog(const char *sender, const char *text);

    // Account and registration.
    int userLogin(const char *userId, const char *password, const char *server, const char *displayName);
    bool isUserRegistered();
    int userLogout();
    int userDelQuietly();

    // Network and application state.
    void setNetworkType(int type);
    // 0, or 1 / 2 when a call moved from Wi-Fi (or none) to cellular with free calls allowed / not allowed.
    int onIPchanged(int type);
    void checkNetworkConnections(int type);
    void onKeepAliveTimeOut(int type);
    void innerCheckNetworkConnections();
    // Runs innerCheckNetworkConnections on the stack's timer heap after kDelayedNetworkCheckMs (after
    // a call ends or an incoming call is refused).
    static void startDelayedNetworkCheck();
    void appDidEnterBackgroundNotify();
    void appWillEnterForegroundNotify(int type);
    void appDidBecomeActiveNotify(int type);

    // From the stack, on its worker thread.
    void onRegState(int accId, const pjsua_reg_info *info);
    void onRegTpDisconnected(int accId);

    // Calls: one at a time, outgoing or incoming.
    int makeCall(const char *peerUserId);
    // headers: the header-list JSON ({"hdr_list":[{"Key":…,"Value":…}]}) or nullptr.
    int makeCall2(const char *peerUserId, const char *headers);
    // 180/183, 200 to accept, above 299 (486) to refuse.
    int answerCall(int status);
    int endCall();
    // The same for one call only, named by its SIP Call-ID: a caller that holds a call which may have
    // ended meanwhile (a ringing invitation, a screen that outlived its call) never answers or ends the
    // call that took its place. SUA_NO_CALL when the call in progress is another (or none).
    int answerCall(int status, const std::string &sipCallId);
    int endCall(const std::string &sipCallId);
    // The SIP Call-ID of the call in progress; "" without one.
    std::string currentCallId();
    bool isInCall();
    // Milliseconds since the call in progress last received RTP or RTCP; -1 without a running stream.
    // Any thread, without the stack's global lock.
    long long mediaRxIdleMs();
    int pauseCall();
    int resumeCall();

    // Instant messages, "text/json" to a user id of the account's server.
    int sendMessage(const char *body, const char *to);
    // headers: the header-list JSON; its "scode" is the tag of the outcome (-1 without).
    int sendMessageEx(const char *body, const char *to, const char *headers);
    // Appends one header per "hdr_list" entry; entries that are not two safe texts are left out.
    static void translate_msg_hdr(pjsua_msg_data *msgData, const cJSON *hdrList);

    // In-call controls, notice sounds and the quality level.
    // "call_busy", "call_end", "no_answer", "no_connect", "no_online", "server_busy", "wwan_network"
    // or "wwan_charge"; anything else (the ringback too) plays nothing.
    void playCallNoticeSound(const char *name);
    void onWIFIToWWanDuringCall();
    void setSpeakerOn(bool on);
    bool speakerOn() const { return m_speakerOn; }
    void setMicMute(bool mute);
    // The peak level of the last captured frame, 0..1.
    float getCurrentCallRecordVolume();
    void changeVoice(int type);
    int getCurrentVoiceChangeType();
    // 0 best .. 4 worst measured, 5 no audio arrives.
    int getNetworkStateLevel() { return netStateLevel(); }
    static int netStateLevel();
    void startNetStateReportToAppLevel();
    void stopNetStateReportToAppLevel();
    // The report thread's body for one start: one report a second while the report runs.
    static void ThreadNetStateReportToAppLevel(unsigned generation);
    // The one report thread of the wrapper's life, made with it and ended with it: a thread made as a
    // call starts would wait, holding the stack's lock, for a media library load that is running (the
    // load holds the dynamic loader's lock, which every new thread needs).
    static void startNetStateReportThread();
    static void endNetStateReportThread();
    static bool isNetStateReportRunning();
    // The stream's quality callback (media thread).
    static void net_state_level(int size, int burst, int prefetch);
    // The level the table gives; emptyBefore is the count of empty-buffer reports just before.
    static int netStateLevelFor(int size, int burst, int prefetch, int emptyBefore);
    // Tests: what the report thread does instead of sleeping a second (nullptr: sleep).
    static void setNetStateReportWaitForTesting(std::function<void()> wait);

    // From the stack, on its worker thread.
    bool onIncomingCall(int callId, const char *remoteUri, int len);
    bool onCallState(int callId, const pjsua_call_info &info);
    void onCallRxOffer(int callId, const pjmedia_sdp_session &offer);
    // from: the MESSAGE's From header; only the service, a conference room or the call's peer get through.
    bool onPager(const std::string &from, const char *body, std::size_t len);
    bool onPagerStatus(int callId, const std::string &uri, const std::string &body, int status, int tag);

    // A copy of the account record, taken under the lock.
    _AccountState accountState();
    int networkType() const { return m_networkType; }
    bool isBackground() const { return m_background; }
    unsigned transportPort() const { return m_transportPort; }

    // What the wrapper asks of the application, which app/ installs. Called on the GUI thread (the
    // lifecycle's become-active).
    struct AppHooks : HookTable<CPjsua::AppHooks>
    {
        // Whether the application is the active one; unset, it is not.
        Hook<bool()> isApplicationActive { this, "isApplicationActive" };
    };

    // Tests: the port tried at each of the three transport attempts (0, 1, 2).
    static void setTransportPortChooserForTesting(std::function<unsigned(int attempt)> chooser);
    // Tests: the wrapper's clock (sua_now_ms). The hang-up retry runs on the stack's clock.
    static void setClockForTesting(std::function<std::int64_t()> nowMs);
    static constexpr int kHangupRetryDelayMs = 3000;
    static constexpr int kMaxHangupTimeouts = 50;
    static constexpr std::size_t kMaxHeaderJson = 8192;
    static constexpr int kMaxHeaderEntries = 32;
    int hangupTimeoutCount();
    std::string peerUserName();

private:
    CPjsua() = default;
    ~CPjsua();
    CPjsua(const CPjsua &) = delete;
    CPjsua &operator=(const CPjsua &) = delete;

    static std::string uriTransportSuffix();
    bool myInit();
    bool createTransport();
    void applyOptionsKeepAlive();
    void setSilk16kPriority(bool allowed);
    // Re-registers (or un-registers) the account, shutting its old connection down first.
    int reRegister(bool renew);
    // Ends any call and deletes the account, with un-REGISTER or sending nothing.
    int deleteAccount(bool quietly);
    void recheck(int type, const char *name, bool askTcpKeepAlive);
    void enterForeground(int type);
    void notifyDelegate(std::function<void(PjsuaCallback &)> event);
    int placeCall(const char *peerUserId, const char *headers, bool withHeaders);
    bool buildUserUri(const char *userId, std::string *uri);
    void setCodecParamsForNetwork();
    int sendImMessage(const char *body, const char *to, const char *headers, bool extended);
    static void startHangupRetry();
    // Under the global lock; also published for mediaRxIdleMs.
    void setProcessingCallId(std::int32_t callId);

    std::recursive_mutex mCallLock;
    unsigned m_generation = 0;
    std::atomic<PjsuaCallback *> m_callbackDelegate { nullptr };
    _AccountState accState;
    // accState.processingCallId as read without the global lock.
    std::atomic<std::int32_t> m_mediaCallId { -1 };
    bool needResetAudioMode = false;
    char peer_user_name[256] = {};
    std::atomic<int> m_networkType { 0 };
    std::atomic<bool> m_background { true };
    unsigned m_transportPort = 0;
    bool m_loginInProgress = false;
    // Calls.
    bool m_makeCallInProgress = false;
    std::int64_t m_callStartMs = 0;
    std::int64_t m_lastIncomingMs = 0;
    std::string m_lastIncomingCallId;
    int m_hangupTimeouts = 0;
    // The other party of the call holding the line (either direction), for the MESSAGE filter.
    std::string m_callPeerUser;
    std::atomic<bool> m_micMuted { false };
    std::atomic<bool> m_speakerOn { false };
};
