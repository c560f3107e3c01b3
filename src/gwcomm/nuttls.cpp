// The protocol's TLS over OpenSSL.
#include "gwcomm/nuttls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

std::string LastError(const char* what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return what;
    }
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return std::string(what) + ": " + buf;
}

// Only TLS 1.2 and later: the older versions are broken.
ssl_ctx_st* NewContext(bool server) {
    SSL_CTX* ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    if (ctx != nullptr) {
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                  SSL_MODE_RELEASE_BUFFERS);
    }
    return ctx;
}

}  // namespace

CTlsContext::~CTlsContext() {
    SSL_CTX_free(m_ctx);
}

std::unique_ptr<CTlsContext> CTlsContext::ForServer(const std::string& certFile,
                                                    const std::string& keyFile,
                                                    std::string& error) {
    SSL_CTX* ctx = NewContext(true);
    if (ctx == nullptr) {
        error = LastError("no TLS context");
        return nullptr;
    }
    std::unique_ptr<CTlsContext> context(new CTlsContext(ctx));
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1) {
        error = LastError(("certificate file " + certFile).c_str());
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        error = LastError(("key file " + keyFile).c_str());
        return nullptr;
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        error = LastError("the key is not the certificate's");
        return nullptr;
    }
    // Sessions are not resumed: a client's next connection is a new one.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    return context;
}

std::unique_ptr<CTlsContext> CTlsContext::ForClient(const std::string& caFile, std::string& error) {
    SSL_CTX* ctx = NewContext(false);
    if (ctx == nullptr) {
        error = LastError("no TLS context");
        return nullptr;
    }
    std::unique_ptr<CTlsContext> context(new CTlsContext(ctx));
    const int loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx)
                                      : SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    if (loaded != 1) {
        error = LastError(("authorities file " + caFile).c_str());
        return nullptr;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    return context;
}

CTlsSession::CTlsSession(const CTlsContext& context, int fd, bool server,
                         const std::string& peerName) {
    m_ssl = SSL_new(context.Handle());
    if (m_ssl == nullptr || SSL_set_fd(m_ssl, fd) != 1) {
        m_error = LastError("no TLS session");
        SSL_free(m_ssl);
        m_ssl = nullptr;
        return;
    }
    if (server) {
        SSL_set_accept_state(m_ssl);
        return;
    }
    SSL_set_connect_state(m_ssl);
    X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
    // An address is checked against the certificate's addresses, a name
    // against its names.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, peerName.c_str()) != 1) {
        ERR_clear_error();
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, peerName.c_str(), 0);
        SSL_set_tlsext_host_name(m_ssl, peerName.c_str());
    }
}

CTlsSession::~CTlsSession() {
    SSL_free(m_ssl);
}

TlsIo CTlsSession::Result(int r) {
    switch (SSL_get_error(m_ssl, r)) {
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
            const long verify = SSL_get_verify_result(m_ssl);
            m_error = verify != X509_V_OK ? std::string("certificate refused: ") +
                                                X509_verify_cert_error_string(verify)
                                          : LastError("TLS failed");
            ERR_clear_error();
            return TlsIo::kFailed;
        }
    }
}

TlsIo CTlsSession::Handshake() {
    if (m_ssl == nullptr) {
        return TlsIo::kFailed;
    }
    const int r = SSL_do_handshake(m_ssl);
    return r == 1 ? TlsIo::kDone : Result(r);
}

bool CTlsSession::Established() const {
    return m_ssl != nullptr && SSL_is_init_finished(m_ssl);
}

TlsIo CTlsSession::Read(char* buf, std::size_t size, std::size_t& count) {
    count = 0;
    if (m_ssl == nullptr) {
        return TlsIo::kFailed;
    }
    const int r = SSL_read_ex(m_ssl, buf, size, &count);
    return r == 1 ? TlsIo::kDone : Result(r);
}

bool CTlsSession::Pending() const {
    return m_ssl != nullptr && SSL_pending(m_ssl) > 0;
}

TlsIo CTlsSession::Write(const char* buf, std::size_t size, std::size_t& count) {
    count = 0;
    if (m_ssl == nullptr) {
        return TlsIo::kFailed;
    }
    const int r = SSL_write_ex(m_ssl, buf, size, &count);
    return r == 1 ? TlsIo::kDone : Result(r);
}

void CTlsSession::Close() {
    if (m_ssl != nullptr && Established()) {
        SSL_shutdown(m_ssl);
    }
}

std::string CTlsSession::Version() const {
    return m_ssl != nullptr ? SSL_get_version(m_ssl) : "";
}
