// The protocol's TLS over OpenSSL, loaded when the first context is made.
#include "gwcomm/nuttls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "ovapi/sharedlibrary.h"

namespace {

// The library's soname (OpenSSL 3; libcrypto's entry points are found
// through it).
constexpr const char* kTlsLibrary = "libssl.so.3";

// The entry points of OpenSSL that the protocol's TLS uses (the headers'
// macros over SSL_CTX_ctrl and SSL_ctrl are spelt out where they are used).
struct TlsApi {
    decltype(&TLS_server_method) tlsServerMethod;
    decltype(&TLS_client_method) tlsClientMethod;
    decltype(&SSL_CTX_new) ctxNew;
    decltype(&SSL_CTX_free) ctxFree;
    decltype(&SSL_CTX_ctrl) ctxCtrl;
    decltype(&SSL_CTX_set_options) ctxSetOptions;
    decltype(&SSL_CTX_use_certificate_chain_file) ctxUseCertificateChainFile;
    decltype(&SSL_CTX_use_PrivateKey_file) ctxUsePrivateKeyFile;
    decltype(&SSL_CTX_check_private_key) ctxCheckPrivateKey;
    decltype(&SSL_CTX_set_default_verify_paths) ctxSetDefaultVerifyPaths;
    decltype(&SSL_CTX_load_verify_locations) ctxLoadVerifyLocations;
    decltype(&SSL_CTX_set_verify) ctxSetVerify;
    decltype(&SSL_new) sslNew;
    decltype(&SSL_free) sslFree;
    decltype(&SSL_set_fd) setFd;
    decltype(&SSL_set_accept_state) setAcceptState;
    decltype(&SSL_set_connect_state) setConnectState;
    decltype(&SSL_get0_param) get0Param;
    decltype(&SSL_ctrl) ctrl;
    decltype(&SSL_get_error) getError;
    decltype(&SSL_get_verify_result) getVerifyResult;
    decltype(&SSL_do_handshake) doHandshake;
    decltype(&SSL_is_init_finished) isInitFinished;
    decltype(&SSL_read_ex) readEx;
    decltype(&SSL_pending) pending;
    decltype(&SSL_write_ex) writeEx;
    decltype(&SSL_shutdown) shutdown;
    decltype(&SSL_get_version) getVersion;
    decltype(&ERR_get_error) errGetError;
    decltype(&ERR_clear_error) errClearError;
    decltype(&ERR_error_string_n) errErrorStringN;
    decltype(&X509_VERIFY_PARAM_set1_ip_asc) paramSet1IpAsc;
    decltype(&X509_VERIFY_PARAM_set_hostflags) paramSetHostflags;
    decltype(&X509_VERIFY_PARAM_set1_host) paramSet1Host;
    decltype(&X509_verify_cert_error_string) x509VerifyCertErrorString;
};

// Loaded once, when the first context is made (a server or link with TLS
// set), and kept for the process's life: OpenSSL's mapping and set-up cost
// some 1.7 MB that a service without TLS has no use for. nullptr (why set)
// when the library or an entry point is missing.
const TlsApi* LoadTls(std::string& error) {
    return LoadedOnce<TlsApi>(
        [](TlsApi& api, std::string& failure) {
            void* library = OpenSharedLibrary(kTlsLibrary, &failure);
            if (library == nullptr) {
                return false;
            }
            bool ok =
                ResolveEntry(library, "TLS_server_method", api.tlsServerMethod) &&
                ResolveEntry(library, "TLS_client_method", api.tlsClientMethod) &&
                ResolveEntry(library, "SSL_CTX_new", api.ctxNew) &&
                ResolveEntry(library, "SSL_CTX_free", api.ctxFree) &&
                ResolveEntry(library, "SSL_CTX_ctrl", api.ctxCtrl) &&
                ResolveEntry(library, "SSL_CTX_set_options", api.ctxSetOptions) &&
                ResolveEntry(library, "SSL_CTX_use_certificate_chain_file",
                             api.ctxUseCertificateChainFile) &&
                ResolveEntry(library, "SSL_CTX_use_PrivateKey_file", api.ctxUsePrivateKeyFile) &&
                ResolveEntry(library, "SSL_CTX_check_private_key", api.ctxCheckPrivateKey) &&
                ResolveEntry(library, "SSL_CTX_set_default_verify_paths",
                             api.ctxSetDefaultVerifyPaths) &&
                ResolveEntry(library, "SSL_CTX_load_verify_locations",
                             api.ctxLoadVerifyLocations) &&
                ResolveEntry(library, "SSL_CTX_set_verify", api.ctxSetVerify) &&
                ResolveEntry(library, "SSL_new", api.sslNew) &&
                ResolveEntry(library, "SSL_free", api.sslFree) &&
                ResolveEntry(library, "SSL_set_fd", api.setFd) &&
                ResolveEntry(library, "SSL_set_accept_state", api.setAcceptState) &&
                ResolveEntry(library, "SSL_set_connect_state", api.setConnectState) &&
                ResolveEntry(library, "SSL_get0_param", api.get0Param) &&
                ResolveEntry(library, "SSL_ctrl", api.ctrl) &&
                ResolveEntry(library, "SSL_get_error", api.getError) &&
                ResolveEntry(library, "SSL_get_verify_result", api.getVerifyResult) &&
                ResolveEntry(library, "SSL_do_handshake", api.doHandshake) &&
                ResolveEntry(library, "SSL_is_init_finished", api.isInitFinished) &&
                ResolveEntry(library, "SSL_read_ex", api.readEx) &&
                ResolveEntry(library, "SSL_pending", api.pending) &&
                ResolveEntry(library, "SSL_write_ex", api.writeEx) &&
                ResolveEntry(library, "SSL_shutdown", api.shutdown) &&
                ResolveEntry(library, "SSL_get_version", api.getVersion) &&
                ResolveEntry(library, "ERR_get_error", api.errGetError) &&
                ResolveEntry(library, "ERR_clear_error", api.errClearError) &&
                ResolveEntry(library, "ERR_error_string_n", api.errErrorStringN) &&
                ResolveEntry(library, "X509_VERIFY_PARAM_set1_ip_asc", api.paramSet1IpAsc) &&
                ResolveEntry(library, "X509_VERIFY_PARAM_set_hostflags", api.paramSetHostflags) &&
                ResolveEntry(library, "X509_VERIFY_PARAM_set1_host", api.paramSet1Host) &&
                ResolveEntry(library, "X509_verify_cert_error_string",
                             api.x509VerifyCertErrorString);
            if (!ok) {
                failure = std::string(kTlsLibrary) + " lacks an entry point TLS needs";
            }
            return ok;
        },
        &error);
}

// Only reached with a context or session, so after a load that worked.
const TlsApi& Tls() {
    std::string unused;
    return *LoadTls(unused);
}

std::string LastError(const char* what) {
    const unsigned long code = Tls().errGetError();
    Tls().errClearError();
    if (code == 0) {
        return what;
    }
    char buf[256];
    Tls().errErrorStringN(code, buf, sizeof buf);
    return std::string(what) + ": " + buf;
}

// Only TLS 1.2 and later: the older versions are broken.
ssl_ctx_st* NewContext(bool server) {
    SSL_CTX* ctx = Tls().ctxNew(server ? Tls().tlsServerMethod() : Tls().tlsClientMethod());
    if (ctx != nullptr) {
        Tls().ctxCtrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
        Tls().ctxCtrl(ctx, SSL_CTRL_MODE,
                      SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                          SSL_MODE_RELEASE_BUFFERS,
                      nullptr);
    }
    return ctx;
}

}  // namespace

CTlsContext::~CTlsContext() {
    Tls().ctxFree(m_ctx);
}

std::unique_ptr<CTlsContext> CTlsContext::ForServer(const std::string& certFile,
                                                    const std::string& keyFile,
                                                    std::string& error) {
    if (LoadTls(error) == nullptr) {
        return nullptr;
    }
    SSL_CTX* ctx = NewContext(true);
    if (ctx == nullptr) {
        error = LastError("no TLS context");
        return nullptr;
    }
    std::unique_ptr<CTlsContext> context(new CTlsContext(ctx));
    if (Tls().ctxUseCertificateChainFile(ctx, certFile.c_str()) != 1) {
        error = LastError(("certificate file " + certFile).c_str());
        return nullptr;
    }
    if (Tls().ctxUsePrivateKeyFile(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        error = LastError(("key file " + keyFile).c_str());
        return nullptr;
    }
    if (Tls().ctxCheckPrivateKey(ctx) != 1) {
        error = LastError("the key is not the certificate's");
        return nullptr;
    }
    // Sessions are not resumed: a client's next connection is a new one.
    Tls().ctxCtrl(ctx, SSL_CTRL_SET_SESS_CACHE_MODE, SSL_SESS_CACHE_OFF, nullptr);
    Tls().ctxSetOptions(ctx, SSL_OP_NO_TICKET);
    return context;
}

std::unique_ptr<CTlsContext> CTlsContext::ForClient(const std::string& caFile, std::string& error) {
    if (LoadTls(error) == nullptr) {
        return nullptr;
    }
    SSL_CTX* ctx = NewContext(false);
    if (ctx == nullptr) {
        error = LastError("no TLS context");
        return nullptr;
    }
    std::unique_ptr<CTlsContext> context(new CTlsContext(ctx));
    const int loaded = caFile.empty() ? Tls().ctxSetDefaultVerifyPaths(ctx)
                                      : Tls().ctxLoadVerifyLocations(ctx, caFile.c_str(), nullptr);
    if (loaded != 1) {
        error = LastError(("authorities file " + caFile).c_str());
        return nullptr;
    }
    Tls().ctxSetVerify(ctx, SSL_VERIFY_PEER, nullptr);
    return context;
}

CTlsSession::CTlsSession(const CTlsContext& context, int fd, bool server,
                         const std::string& peerName) {
    m_ssl = Tls().sslNew(context.Handle());
    if (m_ssl == nullptr || Tls().setFd(m_ssl, fd) != 1) {
        m_error = LastError("no TLS session");
        Tls().sslFree(m_ssl);
        m_ssl = nullptr;
        return;
    }
    if (server) {
        Tls().setAcceptState(m_ssl);
        return;
    }
    Tls().setConnectState(m_ssl);
    X509_VERIFY_PARAM* param = Tls().get0Param(m_ssl);
    // An address is checked against the certificate's addresses, a name
    // against its names.
    if (Tls().paramSet1IpAsc(param, peerName.c_str()) != 1) {
        Tls().errClearError();
        Tls().paramSetHostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        Tls().paramSet1Host(param, peerName.c_str(), 0);
        Tls().ctrl(m_ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                   const_cast<char*>(peerName.c_str()));
    }
}

CTlsSession::~CTlsSession() {
    Tls().sslFree(m_ssl);
}

TlsIo CTlsSession::Result(int r) {
    switch (Tls().getError(m_ssl, r)) {
        case SSL_ERROR_WANT_READ:
            return TlsIo::kWantRead;
        case SSL_ERROR_WANT_WRITE:
            return TlsIo::kWantWrite;
        case SSL_ERROR_ZERO_RETURN:
            return TlsIo::kClosed;
        case SSL_ERROR_SYSCALL:
            m_error = LastError("the connection failed");
            return TlsIo::kFailed;
        default: {
            const long verify = Tls().getVerifyResult(m_ssl);
            m_error = verify != X509_V_OK ? std::string("certificate refused: ") +
                                                Tls().x509VerifyCertErrorString(verify)
                                          : LastError("TLS failed");
            Tls().errClearError();
            return TlsIo::kFailed;
        }
    }
}

TlsIo CTlsSession::Handshake() {
    if (m_ssl == nullptr) {
        return TlsIo::kFailed;
    }
    const int r = Tls().doHandshake(m_ssl);
    return r == 1 ? TlsIo::kDone : Result(r);
}

bool CTlsSession::Established() const {
    return m_ssl != nullptr && Tls().isInitFinished(m_ssl);
}

TlsIo CTlsSession::Read(char* buf, std::size_t size, std::size_t& count) {
    count = 0;
    if (m_ssl == nullptr) {
        return TlsIo::kFailed;
    }
    const int r = Tls().readEx(m_ssl, buf, size, &count);
    return r == 1 ? TlsIo::kDone : Result(r);
}

bool CTlsSession::Pending() const {
    return m_ssl != nullptr && Tls().pending(m_ssl) > 0;
}

TlsIo CTlsSession::Write(const char* buf, std::size_t size, std::size_t& count) {
    count = 0;
    if (m_ssl == nullptr) {
        return TlsIo::kFailed;
    }
    const int r = Tls().writeEx(m_ssl, buf, size, &count);
    return r == 1 ? TlsIo::kDone : Result(r);
}

void CTlsSession::Close() {
    if (m_ssl != nullptr && Established()) {
        Tls().shutdown(m_ssl);
    }
}

std::string CTlsSession::Version() const {
    return m_ssl != nullptr ? Tls().getVersion(m_ssl) : "";
}
