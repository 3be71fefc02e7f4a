#include "services/HttpRequest.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

#include "services/CurlHandles.h"
#include "services/ReplyDecoding.h"

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Everything the callbacks of one transfer write into.
struct TTransfer {
  QByteArray body;
  bool tooLarge = false;
  QByteArray statusLine;  // the last status line seen: that of the final reply
  QByteArray extraAuthorityFile;
  QString authorityError;
};

size_t OnBody(char* data, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<TTransfer*>(userdata);
  const size_t bytes = size * count;
  if (transfer->body.size() + static_cast<qsizetype>(bytes) > MaxReplyBytes) {
    transfer->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  transfer->body.append(data, static_cast<qsizetype>(bytes));
  return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<TTransfer*>(userdata);
  const size_t bytes = size * count;
  const QByteArray line(data, static_cast<qsizetype>(bytes));
  if (line.startsWith("HTTP/")) transfer->statusLine = line.trimmed();
  return bytes;
}

// libcurl's own CA setting replaces the system store; adding the extra authority to the
// store it has already loaded keeps both.
CURLcode AddExtraAuthority(CURL*, void* sslContext, void* userdata) {
  auto* transfer = static_cast<TTransfer*>(userdata);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (X509_STORE_load_file(store, transfer->extraAuthorityFile.constData()) != 1) {
    transfer->authorityError = QStringLiteral("Cannot read the certificate authority file %1")
                                   .arg(QString::fromLocal8Bit(transfer->extraAuthorityFile));
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

// libcurl drops a custom header that has no colon, so such a line rides on the line before
// it, after a line break of its own.
TCurlList BuildHeaderList(const QList<QByteArray>& lines, QString* error) {
  QList<QByteArray> items;
  for (const QByteArray& line : lines) {
    if (line.contains(':')) {
      items.append(line);
    } else if (!items.isEmpty()) {
      items.last() += "\r\n" + line;
    } else {
      *error = QStringLiteral("A header line without a name cannot come first: %1")
                   .arg(QString::fromUtf8(line));
      return nullptr;
    }
  }
  TCurlList list;
  for (const QByteArray& item : items) {
    // Appending returns the list's first element, which is new only for an empty list.
    curl_slist* head = curl_slist_append(list.get(), item.constData());
    if (!head) {
      *error = QStringLiteral("Out of memory");
      return nullptr;
    }
    if (!list) list.reset(head);
  }
  return list;
}

QString CurlFailure(CURLcode code, const char* errorBuffer, const TTransfer& transfer) {
  if (transfer.tooLarge)
    return QStringLiteral("The reply is larger than %1 bytes").arg(MaxReplyBytes);
  if (!transfer.authorityError.isEmpty()) return transfer.authorityError;
  if (errorBuffer[0] != '\0') return QString::fromUtf8(errorBuffer);
  return QString::fromUtf8(curl_easy_strerror(code));
}

}  // namespace

THttpResult HttpGet(const THttpProfile& profile) {
  InitCurlOnce();
  THttpResult result;
  TCurlEasy curl(curl_easy_init());
  if (!curl) {
    result.error = QStringLiteral("Cannot create an HTTP client");
    return result;
  }
  TCurlList headers = BuildHeaderList(profile.headerLines, &result.error);
  if (!result.error.isEmpty()) return result;

  TTransfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time limits without signals: safe on any thread
  curl_easy_setopt(h, CURLOPT_URL, profile.url.constData());
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // An empty file name switches the cookie engine on for this handle alone, nothing on disk.
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, profile.followRedirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, MaxRedirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, profile.connectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, profile.totalTimeoutMs);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxReplyBytes));
  curl_easy_setopt(h, CURLOPT_SSLVERSION,
                   static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  transfer.extraAuthorityFile = qgetenv("WAVELARK_CA_FILE");
  if (!transfer.extraAuthorityFile.isEmpty()) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, AddExtraAuthority);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &transfer);
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    result.error = CurlFailure(code, errorBuffer, transfer);
    return result;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    // A redirect that is not followed ends here too: its reply is not the document.
    result.error = transfer.statusLine.isEmpty()
                       ? QStringLiteral("HTTP status %1").arg(status)
                       : QString::fromLatin1(transfer.statusLine);
    return result;
  }
  const char* contentType = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
  result.text = DecodeReply(transfer.body, QByteArray(contentType), profile.charset);
  result.ok = true;
  return result;
}
