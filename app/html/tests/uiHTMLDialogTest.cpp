// The HTML dialog on a real web engine (under xvfb-run): a fixture page edited by
// JavaScript from the test, and a page that tries to reach the network.
#include "uiHTMLDialog.h"

#include "luaHTML_Dialog.h"
#include "mcToolKinds.h"
#include "mcToolPicker.h"
#include "utRecordingShell.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

namespace unity_uiHTMLDialogTest {

namespace {

const QString kData = QStringLiteral(TP_TEST_DATA_DIR);

// Gives up on a dialog the page never ended, so a broken page fails the test
// instead of hanging it.
constexpr int kDialogLimitMs = 30000;

std::string gChosen;

class HTMLDialogOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        uiRegisterHTMLDialogs();
        SetHTMLFolderBrowser([](const std::string&, std::string& chosen) {
            chosen = gChosen;
            return true;
        });
        uiClearHTMLRefusals();
    }
    void TearDown() override {
        uiSetHTMLDialogLoadedHook(nullptr);
        SetHTMLDialogRunner(nullptr);
        SetHTMLFolderBrowser(nullptr);
    }
    // Runs the page's script in the page's own world once it shows its values.
    static void OnLoaded(std::function<void(QDialog&, QWebEnginePage&)> step) {
        uiSetHTMLDialogLoadedHook([step](QDialog& dialog, QWebEnginePage& page) {
            QTimer::singleShot(kDialogLimitMs, &dialog, [&dialog] { dialog.done(42); });
            step(dialog, page);
        });
    }
    // Waits for the page's answer to a script.
    static QVariant Eval(QWebEnginePage& page, const QString& script) {
        QVariant result;
        QEventLoop loop;
        page.runJavaScript(script, [&](const QVariant& v) {
            result = v;
            loop.quit();
        });
        loop.exec();
        return result;
    }
    // The script's text once it is not empty (a click's answer comes later).
    // The script's value once it is neither empty nor `before` (what the page
    // showed before the action whose effect the test waits for).
    static QString EvalOnceSet(QWebEnginePage& page, const QString& script, const QString& before = {}) {
        QString text;
        QElapsedTimer t;
        t.start();
        while ((text.isEmpty() || text == before) && t.elapsed() < kDialogLimitMs) {
            Wait(50);
            text = Eval(page, script).toString();
        }
        return text;
    }
    static void Wait(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    static luaHTML_Dialog* Fixture(const QString& page) {
        auto* d = new luaHTML_Dialog(("file:" + page).toStdString(), 500, 400, "Fixture");
        d->AddTextField("Name", "ring \"'</script>\\");  // goes in as JSON, not as page text
        d->AddDoubleField("Radius", 2.5);
        d->AddIntegerField("Count", 6);
        d->AddCheckBox("Fill", false);
        d->AddRadioGroup("Side", 1);
        d->AddLabelField("Folder", "<i>none</i>");
        d->AddDirectoryPicker("Browse", "Folder", false);
        return d;
    }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
};

TEST_F(HTMLDialogOnDisplay, ThePagesEditsReachTheGettersOnOKAndCancelKeepsWhatAClickRead) {
    std::unique_ptr<luaHTML_Dialog> d(Fixture(kData + "/page.html"));
    QString shown;
    OnLoaded([&shown](QDialog&, QWebEnginePage& page) {
        shown = Eval(page, "[Name.value, Radius.value, Count.value, Fill.checked, "
                           "document.getElementsByName('Side')[0].checked, Folder.innerHTML].join('|')")
                    .toString();
        page.runJavaScript("Name.value = 'disc \"</script>'; Radius.value = '7.25'; Count.value = '12';"
                           "Fill.checked = true; document.getElementsByName('Side')[2].checked = true;"
                           "ButtonOK.click();");
    });
    ASSERT_TRUE(d->ShowDialog());
    EXPECT_EQ(shown.toStdString(), "ring \"'</script>\\|2.5|6|false|true|<i>none</i>");
    EXPECT_EQ(d->GetTextField("Name"), "disc \"</script>");
    EXPECT_EQ(d->GetDoubleField("Radius"), 7.25);
    EXPECT_EQ(d->GetIntegerField("Count"), 12);
    EXPECT_TRUE(d->GetCheckBox("Fill"));
    EXPECT_EQ(d->GetRadioIndex("Side"), 3);
    EXPECT_GT(d->WindowWidth(), 10);

    // A folder picker click reads the page first; a folder named as markup shows
    // as text; Cancel then keeps what the click read.
    gChosen = "/tmp/<img src=x onerror=\"document.title='pwned'\">";
    QString label, title;
    OnLoaded([&](QDialog&, QWebEnginePage& page) {
        page.runJavaScript("Name.value = 'typed'; Browse.click();");
        label = EvalOnceSet(page, "Folder.textContent", "none");
        title = Eval(page, "document.title").toString();
        page.runJavaScript("ButtonCancel.firstChild.click();");  // a click inside the button counts
    });
    EXPECT_FALSE(d->ShowDialog());
    EXPECT_EQ(label.toStdString(), gChosen);
    EXPECT_EQ(title.toStdString(), "Fixture");
    EXPECT_EQ(d->GetTextField("Name"), "typed");
    EXPECT_EQ(d->GetIntegerField("Count"), 12);
}

// A tool picker's click goes to the tool database dialog (here a recording
// stand-in) with the picker's kinds; the chosen tool's name shows in its label.
TEST_F(HTMLDialogOnDisplay, AToolPickerClickOpensTheToolDialogAndShowsTheChoice) {
    static std::vector<int> asked;
    asked.clear();
    mcSetToolPicker([](const mcTool*, const std::vector<int>& kinds, const mcTool*) {
        asked = kinds;
        mcToolData data;
        data.InMM = true;
        data.ToolDia = 3;
        auto tool = std::make_unique<mcEndMillTool>(data);
        tool->SetName("Picked & kept");
        return std::unique_ptr<mcTool>(std::move(tool));
    });
    std::unique_ptr<luaHTML_Dialog> d(Fixture(kData + "/page.html"));
    ASSERT_TRUE(d->AddLabelField("ToolName", ""));
    ASSERT_TRUE(d->AddToolPicker("PickTool", "ToolName", nullptr));
    ASSERT_TRUE(d->AddToolPickerValidToolType("PickTool", 2));
    QString label;
    OnLoaded([&label](QDialog&, QWebEnginePage& page) {
        page.runJavaScript("PickTool.click();");
        label = EvalOnceSet(page, "ToolName.textContent");
        page.runJavaScript("ButtonOK.click();");
    });
    EXPECT_TRUE(d->ShowDialog());
    mcSetToolPicker(nullptr);
    EXPECT_EQ(label.toStdString(), "Picked & kept");
    EXPECT_EQ(asked, std::vector<int>{2});
    ASSERT_NE(d->PickerTool("PickTool"), nullptr);
    EXPECT_EQ(d->PickerTool("PickTool")->Data.ToolDia, 3.0);
}

TEST_F(HTMLDialogOnDisplay, APageReachesNothingButItsLocalFiles) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (server.hasPendingConnections()) {
            ++connections;
            delete server.nextPendingConnection();
        }
    });
    QUdpSocket stun;
    ASSERT_TRUE(stun.bind(QHostAddress::LocalHost, 0));
    int datagrams = 0;
    QObject::connect(&stun, &QUdpSocket::readyRead, [&] {
        while (stun.hasPendingDatagrams()) {
            ++datagrams;
            char bytes[2048];
            stun.readDatagram(bytes, sizeof bytes);
        }
    });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile in(kData + "/leaky.html");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    const QString outside = QUrl::fromLocalFile(kData + "/outside/secret.png").toString();
    QByteArray html = in.readAll()
                          .replace("PORT_URL", base.toUtf8())
                          .replace("OUTSIDE_URL", outside.toUtf8())
                          .replace("STUN_PORT", QByteArray::number(stun.localPort()));
    QFile out(folder.path() + "/leaky.html");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(html);
    out.close();
    ASSERT_TRUE(QFile::copy(kData + "/outside/secret.png", folder.path() + "/local.png"));

    luaHTML_Dialog d(("file:" + folder.path() + "/leaky.html").toStdString(), 300, 200);
    QString webRtc, sharedWorker;
    OnLoaded([&webRtc, &sharedWorker](QDialog&, QWebEnginePage& page) {
        sharedWorker = EvalOnceSet(page, "window.sharedWorker");
        Wait(800);
        webRtc = Eval(page, "['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', "
                            "'RTCSessionDescription', 'RTCIceCandidate'].map(function(n) {"
                            "  return typeof window[n] + typeof window[2][n] + typeof window[1][0][n]; }).join(' ')")
                     .toString();
        page.runJavaScript("Away.click();");
        Wait(400);
        page.runJavaScript("ButtonCancel.click();");
    });
    EXPECT_FALSE(d.ShowDialog());
    Wait(200);
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(datagrams, 0);
    std::string undefinedEverywhere;
    for (int n = 0; n < 5; ++n) undefinedEverywhere += std::string(n ? " " : "") + "undefinedundefinedundefined";
    EXPECT_EQ(webRtc.toStdString(), undefinedEverywhere);
    EXPECT_EQ(sharedWorker.toStdString(), "no SharedWorker");
    for (const std::string& r : uiHTMLRefusals()) EXPECT_EQ(r.find("local.png"), std::string::npos) << r;
    const std::vector<std::string> refusals = uiHTMLRefusals();
    std::string all;
    for (const std::string& r : refusals) all += r + "\n";
    const QString socket = QStringLiteral("request ws://127.0.0.1:%1/socket").arg(server.serverPort());
    for (const QString& what : {"request " + base + "/fetch", "request " + base + "/img.png", "request " + outside,
                                socket, "navigation " + base + "/link", QStringLiteral("new window")})
        EXPECT_NE(all.find(what.toStdString()), std::string::npos) << what.toStdString() << " in\n" << all;

    // Past the filter, the engine's own connections reach nothing either, not
    // even on loopback: a page with no filter at all, now that a dialog has
    // started the engine.
    auto unfiltered = std::make_unique<QWebEnginePage>(QWebEngineProfile::defaultProfile());
    bool loaded = true;
    QEventLoop loop;
    QObject::connect(unfiltered.get(), &QWebEnginePage::loadFinished, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(kDialogLimitMs, &loop, &QEventLoop::quit);
    unfiltered->load(QUrl(base + "/unfiltered"));
    loop.exec();
    unfiltered.reset();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(connections, 0);
}

TEST_F(HTMLDialogOnDisplay, AMissingOrRemotePageIsNamedInsteadOfAnEmptyDialog) {
    for (const std::string& page : {std::string("file:/nowhere/page.html"), std::string("http://example.com/")}) {
        shell.ClearRecords();
        luaHTML_Dialog d(page, 300, 200);
        EXPECT_FALSE(d.ShowDialog());
        ASSERT_EQ(shell.Messages().size(), 1u);
        EXPECT_NE(shell.Messages()[0].text.find(page), std::string::npos);
    }
    // A path written with backslashes opens the file it names with "/".
    QString windowsPath = kData + "/page.html";
    windowsPath.replace('/', '\\');
    luaHTML_Dialog d(windowsPath.toStdString(), 300, 200);
    OnLoaded([](QDialog& dialog, QWebEnginePage&) { dialog.accept(); });
    EXPECT_TRUE(d.ShowDialog());
}

}  // namespace

}  // namespace unity_uiHTMLDialogTest
