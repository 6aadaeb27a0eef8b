#include "uiHTMLDialog.h"

#include "luaHTML_Dialog.h"
#include "utDataFolders.h"
#include "utMessageBox.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The page's own scripts never see ours, nor the channel.
constexpr auto kWorld = QWebEngineScript::ApplicationWorld;
constexpr const char* kChannelScript = ":/qtwebchannel/qwebchannel.js";

std::vector<std::string> gRefusals;
std::function<void(QDialog&, QWebEnginePage&)> gLoadedHook;

void Refuse(const std::string& what) {
    gRefusals.push_back(what);
    std::fprintf(stderr, "tapercut: HTML dialog refused %s\n", what.c_str());
}

// Runs in the page's own world as each document (the page's and every frame's)
// is created, before any of its scripts: WebRTC sends UDP (STUN, and a host
// name of the page's choosing carries data out through DNS) where no request
// filter sees it, so its constructors go, for good.
const char* const kNoWebRtcScript = R"JS(
(function() {
  var known = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCSessionDescription',
               'RTCIceCandidate', 'RTCRtpSender', 'RTCRtpReceiver', 'RTCRtpTransceiver', 'RTCDtlsTransport',
               'RTCIceTransport', 'RTCSctpTransport', 'RTCCertificate', 'RTCEncodedAudioFrame',
               'RTCEncodedVideoFrame', 'RTCRtpScriptTransform'];
  var done = new WeakSet();
  function scrub(w) {
    var names = known.slice();
    Object.getOwnPropertyNames(w).forEach(function(n) {
      if (/^(webkit)?RTC/.test(n) && names.indexOf(n) < 0) names.push(n);
    });
    names.forEach(function(n) {
      try {
        Object.defineProperty(w, n, {value: undefined, writable: false, enumerable: false, configurable: false});
      } catch (e) {}
    });
  }
  // A frame made by script is reachable before this script runs in it: a
  // window is protected as it is reached, through its frame element or by its
  // index once its frame is in the document.
  function guard(w, type, property, toWindow) {
    var proto = w[type] && w[type].prototype;
    var d = proto && Object.getOwnPropertyDescriptor(proto, property);
    if (!d || !d.get) return;
    try {
      Object.defineProperty(proto, property, {
        configurable: false, enumerable: d.enumerable,
        get: function() {
          var v = d.get.call(this);
          try { if (v) protect(toWindow(v)); } catch (e) {}
          return v;
        }
      });
    } catch (e) {}
  }
  function protect(w) {
    if (!w || done.has(w)) return;
    done.add(w);
    scrub(w);
    ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement', 'HTMLEmbedElement'].forEach(function(t) {
      guard(w, t, 'contentWindow', function(v) { return v; });
      guard(w, t, 'contentDocument', function(v) { return v.defaultView; });
    });
    // Registered before any listener of the page, which cannot stop it.
    w.addEventListener('DOMNodeInserted', function() {
      for (var i = 0; i < w.length; ++i) {
        try { protect(w[i]); } catch (e) {}
      }
    }, true);
  }
  protect(window);
})();
)JS";

// Listens for clicks and collects the declared elements. `__tpFields` is what
// C++ wrote last, so collect() reads exactly those.
const char* const kPageScript = R"JS(
(function() {
  var host = null;
  var pending = [];  // clicks before the channel is up
  var fields = [];
  new QWebChannel(qt.webChannelTransport, function(channel) {
    host = channel.objects.host;
    pending.forEach(function(p) { host.post(p[0], p[1], p[2]); });
    pending = [];
  });
  function radios(name) {
    return Array.prototype.filter.call(document.getElementsByName(name),
                                       function(e) { return e.type === 'radio'; });
  }
  window.__tpWrite = function(list) {
    fields = list;
    list.forEach(function(f) {
      if (f.k === 'radio') {
        radios(f.id).forEach(function(r, n) { r.checked = n === f.i; });
        return;
      }
      var e = document.getElementById(f.id);
      if (!e) return;
      if (f.k === 'label') e.innerHTML = f.v;
      else if (f.k === 'check') e.checked = !!f.c;
      else e.value = f.v;
    });
  };
  function collect() {
    return fields.map(function(f) {
      var out = {k: f.k, id: f.id, v: '', c: false, i: -1};
      if (f.k === 'radio') {
        radios(f.id).forEach(function(r, n) { if (r.checked) out.i = n; });
        return out;
      }
      var e = document.getElementById(f.id);
      if (!e) { out.v = f.v; out.c = !!f.c; return out; }
      if (f.k === 'check') out.c = !!e.checked;
      else if (f.k !== 'label') out.v = String(e.value);
      return out;
    });
  }
  var classes = ['DirectoryPicker', 'ToolPicker', 'ToolEditor'];
  document.addEventListener('click', function(ev) {
    for (var e = ev.target; e && e.nodeType === 1; e = e.parentElement) {
      var event = e.id === 'ButtonOK' || e.id === 'ButtonCancel' ? e.id : null;
      for (var n = 0; !event && n < classes.length; ++n)
        if (e.classList.contains(classes[n])) event = classes[n];
      if (!event) continue;
      ev.preventDefault();
      var call = [event, String(e.id), JSON.stringify(collect())];
      if (host) host.post(call[0], call[1], call[2]);
      else pending.push(call);
      return;
    }
  }, true);
})();
)JS";

// Lets through the local files of the gadget folder and the page's folder, and
// the channel's script; refuses and logs every other request.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit LocalOnlyInterceptor(QStringList folders, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), folders_(std::move(folders)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        if (Allowed(url)) return;
        info.block(true);
        Refuse("request " + url.toString().toStdString());
    }

private:
    bool Allowed(const QUrl& url) const {
        if (url.scheme() == QLatin1String("qrc")) return url.path() == QLatin1String("/qtwebchannel/qwebchannel.js");
        if (!url.isLocalFile()) return false;
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (path.isEmpty()) return false;
        for (const QString& folder : folders_)
            if (path.startsWith(folder + '/')) return true;
        return false;
    }
    QStringList folders_;
};

// The gadget's page stays where it is: no navigation away, no new windows, no
// permissions.
class LocalOnlyPage : public QWebEnginePage {
public:
    LocalOnlyPage(QWebEngineProfile* profile, QUrl page, QObject* parent)
        : QWebEnginePage(profile, parent), page_(std::move(page)) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                    Refuse("permission " + std::to_string(static_cast<int>(feature)));
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame && url == page_ && !loaded_) {
            loaded_ = true;
            return true;
        }
        Refuse("navigation " + url.toString().toStdString());
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (level != ErrorMessageLevel) return;
        std::fprintf(stderr, "tapercut: HTML dialog page: %s (%s:%d)\n", message.toUtf8().constData(),
                     source.toUtf8().constData(), line);
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        Refuse("new window");
        return nullptr;
    }

private:
    QUrl page_;
    bool loaded_ = false;
};

// The one object on the channel: the page's five events arrive here.
class PageEvents : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString&, const QString&, const QString&)>;
    explicit PageEvents(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}
    Q_INVOKABLE void post(const QString& event, const QString& id, const QString& values) {
        // Handled after the channel's call returns: a handler may open a modal dialog.
        QTimer::singleShot(0, this, [this, event, id, values] { handler_(event, id, values); });
    }

private:
    Handler handler_;
};

QString KindName(luaHTMLPageField::Kind kind) {
    using K = luaHTMLPageField::Kind;
    switch (kind) {
        case K::Text: return QStringLiteral("text");
        case K::Label: return QStringLiteral("label");
        case K::CheckBox: return QStringLiteral("check");
        case K::Radio: return QStringLiteral("radio");
        case K::Double: return QStringLiteral("double");
        case K::Integer: return QStringLiteral("integer");
    }
    return {};
}

QByteArray FieldsJson(const std::vector<luaHTMLPageField>& fields) {
    QJsonArray list;
    for (const luaHTMLPageField& f : fields)
        list.append(QJsonObject{{"k", KindName(f.kind)},
                                {"id", QString::fromStdString(f.id)},
                                {"v", QString::fromStdString(f.text)},
                                {"c", f.checked},
                                {"i", f.index}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

std::vector<luaHTMLPageField> ParseFields(const QString& json) {
    std::vector<luaHTMLPageField> fields;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        const QString k = o.value("k").toString();
        luaHTMLPageField f;
        bool known = false;
        for (auto kind : {luaHTMLPageField::Kind::Text, luaHTMLPageField::Kind::Label,
                          luaHTMLPageField::Kind::CheckBox, luaHTMLPageField::Kind::Radio,
                          luaHTMLPageField::Kind::Double, luaHTMLPageField::Kind::Integer})
            if (KindName(kind) == k) {
                f.kind = kind;
                known = true;
            }
        if (!known) continue;
        f.id = o.value("id").toString().toStdString();
        f.text = o.value("v").toString().toStdString();
        f.checked = o.value("c").toBool();
        f.index = o.value("i").toInt(-1);
        fields.push_back(std::move(f));
    }
    return fields;
}

// The page as a local file: "file:" URLs and plain paths; a path written with
// backslashes (for Windows) when read with "/" names the file. Empty when the
// page is no existing local file.
QString LocalPage(const std::string& page) {
    QString text = QString::fromStdString(page);
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        text = url.isLocalFile() ? url.toLocalFile() : text.mid(5);
    }
    for (const QString& candidate : {text, QString(text).replace('\\', '/')}) {
        const QFileInfo info(candidate);
        if (!candidate.isEmpty() && info.isFile() && info.isAbsolute()) return info.canonicalFilePath();
    }
    return {};
}

// A loopback port bound and never listened on: the kernel refuses every
// connection to it, and no other program can take it while this one runs (the
// socket stays open until exit). 0 when none could be bound.
int ReserveRefusingPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return 0;
    }
    return ntohs(address.sin_port);
}

// What the engine reads once, when the first dialog starts it. The switches
// are the whole process's; the HTML dialogs are its only web pages.
void PrepareEngine() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
    // WebTransport sends QUIC datagrams to any host and port, from pages and
    // their workers alike, and a shared worker's WebSocket opens its socket,
    // where the request filter never sees either.
    flags += " --disable-blink-features=WebTransport,SharedWorker";
    // Behind all of that, every connection the engine makes goes to a proxy
    // that refuses it, so that a way out the filter does not see (one a later
    // engine adds) still reaches nothing; host names go unresolved, since the
    // proxy would resolve them. Loopback too: the engine bypasses the proxy
    // for it unless "<-loopback>" says otherwise. Local files and the
    // channel's script never go through a proxy. Port 9 (discard) only when no
    // port of our own could be bound.
    const int port = ReserveRefusingPort();
    flags += " --proxy-server=http://127.0.0.1:" + std::to_string(port ? port : 9) + " --proxy-bypass-list=<-loopback>";
    // WebRTC may then only use that proxy, over TCP: beside the constructors
    // the pages lose, nothing of WebRTC reaches the network.
    flags += " --webrtc-ip-handling-policy=disable_non_proxied_udp"
             " --force-webrtc-ip-handling-policy=disable_non_proxied_udp";
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    if (::geteuid() != 0 || std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) return;
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    std::fprintf(stderr, "tapercut: running as root: the web engine's sandbox is switched off for HTML dialogs\n");
}

class uiHTMLDialog : public QDialog {
public:
    uiHTMLDialog(luaHTML_Dialog& model, const QString& pagePath) : model_(model) {
        const QFileInfo page(pagePath);
        QStringList folders{page.canonicalPath()};
        const QString gadgets = QFileInfo(QString::fromStdString(GetGadgetsFolder())).canonicalFilePath();
        if (!gadgets.isEmpty()) folders << gadgets;
        const QUrl url = QUrl::fromLocalFile(pagePath);

        profile_ = new QWebEngineProfile(this);  // no storage name: off the record
        profile_->setUrlRequestInterceptor(new LocalOnlyInterceptor(folders, profile_));
        connect(profile_, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
            Refuse("download " + download->url().toString().toStdString());
            download->cancel();
        });
        QWebEngineSettings* settings = profile_->settings();
        // Remote requests reach the interceptor, which refuses and logs them; new
        // windows reach createWindow, which does the same.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);

        QFile channelScript(kChannelScript);
        channelScript.open(QIODevice::ReadOnly);
        QWebEngineScript script;
        script.setName(QStringLiteral("tapercut"));
        script.setWorldId(kWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(QString::fromUtf8(channelScript.readAll()) + QString::fromUtf8(kPageScript));
        profile_->scripts()->insert(script);

        QWebEngineScript noWebRtc;
        noWebRtc.setName(QStringLiteral("tapercut-no-webrtc"));
        noWebRtc.setWorldId(QWebEngineScript::MainWorld);
        noWebRtc.setInjectionPoint(QWebEngineScript::DocumentCreation);
        noWebRtc.setRunsOnSubFrames(true);
        noWebRtc.setSourceCode(QString::fromUtf8(kNoWebRtcScript));
        profile_->scripts()->insert(noWebRtc);

        page_ = new LocalOnlyPage(profile_, url, this);
        auto* channel = new QWebChannel(page_);
        channel->registerObject(QStringLiteral("host"),
                                new PageEvents([this](const QString& e, const QString& id, const QString& v) {
                                    OnPageEvent(e, id, v);
                                }, channel));
        page_->setWebChannel(channel, kWorld);

        view_ = new QWebEngineView(this);
        view_->setPage(page_);
        view_->setAcceptDrops(false);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        if (model.WindowWidth() > 0 && model.WindowHeight() > 0) resize(model.WindowWidth(), model.WindowHeight());
        if (!model.Title().empty()) setWindowTitle(QString::fromStdString(model.Title()));
        model.SetNavigationState(0);
        connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) { OnLoaded(); });
        model.SetNavigationState(1);
        page_->load(url);
    }
    ~uiHTMLDialog() override {
        // The page goes before its profile.
        delete view_;
        delete page_;
    }

private:
    void OnLoaded() {
        const int state = model_.NavigationState();
        model_.SetNavigationState(state + 1);
        if (state != 1) return;
        WritePage();
        if (gLoadedHook) gLoadedHook(*this, *page_);
    }
    void WritePage() {
        page_->runJavaScript(QStringLiteral("window.__tpWrite && window.__tpWrite(%1)")
                                 .arg(QString::fromUtf8(FieldsJson(model_.PageFields()))),
                             kWorld);
    }
    void OnPageEvent(const QString& event, const QString& id, const QString& values) {
        const std::vector<luaHTMLPageField> read = ParseFields(values);
        if (event == QLatin1String("ButtonOK")) {
            if (model_.OnButtonOK(read, width(), height())) accept();
        } else if (event == QLatin1String("ButtonCancel")) {
            reject();
        } else if (event == QLatin1String("DirectoryPicker")) {
            if (model_.OnDirectoryPickerClick(id.toStdString(), read)) WritePage();
        } else if (event == QLatin1String("ToolPicker")) {
            if (model_.OnToolPickerClick(id.toStdString(), read)) WritePage();
        } else if (event == QLatin1String("ToolEditor")) {
            if (model_.OnToolEditorClick(id.toStdString(), read)) WritePage();
        }
    }

    luaHTML_Dialog& model_;
    QWebEngineProfile* profile_ = nullptr;
    LocalOnlyPage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
};

bool RunDialog(luaHTML_Dialog& model) {
    const QString page = LocalPage(model.Page());
    if (page.isEmpty()) {
        ShowMessageBox("The page of this dialog is not a local file that exists:\n\n" + model.Page());
        return false;
    }
    PrepareEngine();
    uiHTMLDialog dialog(model, page);
    return dialog.exec() == QDialog::Accepted;
}

bool BrowseForFolder(const std::string& start, std::string& chosen) {
    const QString startFolder = start.empty() ? QDir::homePath() + "/Desktop" : QString::fromStdString(start);
    const QString folder = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), QString(), startFolder, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return false;
    chosen = folder.toStdString();
    return true;
}

}  // namespace

void uiRegisterHTMLDialogs() {
    SetHTMLDialogRunner(RunDialog);
    SetHTMLFolderBrowser(BrowseForFolder);
}

std::vector<std::string> uiHTMLRefusals() { return gRefusals; }
void uiClearHTMLRefusals() { gRefusals.clear(); }

void uiSetHTMLDialogLoadedHook(std::function<void(QDialog&, QWebEnginePage&)> hook) { gLoadedHook = std::move(hook); }

#include "uiHTMLDialog.moc"
