#include "ctl/Serve.h"

#include "ctl/Session.h"
#include "lan/HttpAnnouncement.h"
#include "link/Link.h"
#include "link/SetupRecord.h"
#include "model/PanelModel.h"
#include "platform/IniFiles.h"
#include "platform/RuleViolation.h"
#include "platform/TerminateSignals.h"
#include "scpi/LinkInstrument.h"
#include "scpi/ScpiServer.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace {

const QString MainSection = QStringLiteral("Main");
const QString RemoteSection = QStringLiteral("Remote");
const QString HttpPortKey = QStringLiteral("HttpPort");
// The panel's tick, which sends what is pending while the link is up.
constexpr int TickInterval = 200;

// The panel as it stands after its start: the design state, then the last state of the INI
// file, every setting pending so the generator gets all of it. A record the panel would refuse
// to show is loaded as far as it goes, as the panel does.
void LoadLastState(TPanelModel &model, RegisterCache &cache, TModelInstrument &instrument,
                   QTextStream &err) {
    model.StoreAllSettings(cache);
    const TIniFile ini(instrument.IniPath);
    LoadSetup(ini, MainSection, cache, instrument.Setup);
    try {
        model.LoadAllSettings(cache);
    } catch (const ERuleViolation &e) {
        err << ProgramName << ": " << ini.FileName() << ", section " << MainSection << ": "
            << e.Message() << Qt::endl;
    }
    model.ShowParameter(FirstRightParameter);
}

// The enter handshake's result and why the port did not open, waited for on the event loop.
std::pair<bool, QSerialPort::SerialPortError> Connect(TLink &link, const TLinkTarget &target) {
    std::pair<bool, QSerialPort::SerialPortError> outcome{false, QSerialPort::NoError};
    QEventLoop loop;
    link.SetConnected(TPortChoice{target.ComPort, target.Device}, &loop,
                      [&](bool entered, QSerialPort::SerialPortError openError) {
                          outcome = {entered, openError};
                          loop.quit();
                      });
    loop.exec();
    return outcome;
}

} // namespace

TParsed<TServeRequest> ParseServeOptions(const std::optional<QString> &listen,
                                         const std::optional<QString> &remote,
                                         const std::optional<QString> &http) {
    TServeRequest request;
    request.Port = TScpiServer::DefaultPort;
    if (listen) {
        const std::optional<QHostAddress> address = TScpiServer::ListenAddress(*listen);
        if (!address)
            return TParsed<TServeRequest>::Fail(
                QStringLiteral("--listen takes an address such as 127.0.0.1, not \"%1\"")
                    .arg(*listen));
        request.Address = *address;
    }
    if (remote) {
        bool ok = false;
        const uint port = remote->toUInt(&ok);
        if (!ok || port > 65535)
            return TParsed<TServeRequest>::Fail(
                QStringLiteral("--remote takes a port from 0 (any free one) to 65535, not \"%1\"")
                    .arg(*remote));
        request.Port = quint16(port);
    }
    if (http) {
        bool ok = false;
        const uint port = http->toUInt(&ok);
        if (http->compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0)
            request.HttpOff = true;
        else if (!ok || port > 65535)
            return TParsed<TServeRequest>::Fail(
                QStringLiteral("--http takes a port from 0 (any free one) to 65535, or off, not "
                               "\"%1\"")
                    .arg(*http));
        else
            request.HttpPort = quint16(port);
    }
    return Parsed(request);
}

int Serve(const TServeRequest &request, QTextStream &out, QTextStream &err) {
    const TLinkTarget &target = request.Target;
    TLink link(nullptr, request.Timeout);
    TPanelModel model;
    QObject context;
    TLinkInstrument instrument(model, link, &context);
    instrument.IniPath = request.IniPath;
    LoadLastState(model, link.Cache(), instrument, err);

    const auto [entered, openError] = Connect(link, target);
    if (openError != QSerialPort::NoError) {
        err << ProgramName << ": cannot open " << target.Name << ": "
            << OpenRefusal(target.Device, openError, QString()) << Qt::endl;
        return esLinkFailed;
    }
    if (!entered) {
        err << ProgramName << ": no answer to the enter handshake on " << target.Name << Qt::endl;
        return esLinkFailed;
    }
    // A generator whose adapter was pulled is looked for again, as the panel does.
    link.ReconnectTarget = [target]() -> std::optional<TPortChoice> {
        return TPortChoice{target.ComPort, target.Device};
    };

    TScpiServer server(instrument);
    if (!server.Listen(request.Address, request.Port)) {
        err << ProgramName << ": cannot listen on " << request.Address.toString() << " port "
            << request.Port << ": " << server.ErrorString() << Qt::endl;
        return esLinkFailed;
    }
    out << "listening on " << request.Address.toString() << ':' << server.Port() << Qt::endl;

    // The web pages and the DNS-SD announcement beside the socket.
    std::optional<THttpAnnouncement> announcement;
    if (!request.HttpOff) {
        announcement.emplace(instrument);
        std::optional<quint16> httpPort = request.HttpPort;
        const qint32 iniPort =
            TIniFile(request.IniPath).ReadInteger(RemoteSection, HttpPortKey, -1);
        if (!httpPort && iniPort >= 0 && iniPort <= 65535)
            httpPort = quint16(iniPort);
        instrument.Changed = [&announcement] { announcement->InstrumentChanged(); };
        const auto showAnswering = [&link, &announcement] {
            announcement->SetAnswering(link.IsConnected() && link.Answering());
        };
        QObject::connect(&link, &TLink::AnsweringChanged, &*announcement, showAnswering);
        QObject::connect(&link, &TLink::Changed, &*announcement, showAnswering);
        showAnswering();
        TServedFaces served;
        served.RawPort = server.Port();
        served.Address = request.Address;
        if (!announcement->Start(served, httpPort)) {
            err << ProgramName << ": cannot serve web pages on " << request.Address.toString()
                << " port " << *httpPort << ": " << announcement->ErrorString() << Qt::endl;
            return esLinkFailed;
        }
        out << announcement->HttpLine() << Qt::endl << announcement->DnssdLine() << Qt::endl;
        QObject::connect(&*announcement, &THttpAnnouncement::DnssdChanged, &*announcement,
                         [&announcement, &out] { out << announcement->DnssdLine() << Qt::endl; });
    }

    QTimer tick;
    tick.setInterval(TickInterval);
    QObject::connect(&tick, &QTimer::timeout, &link, [&link] { link.SendPending(); });
    tick.start();
    WaitUnlessTerminated(-1);
    tick.stop();

    // No client changes anything while the link is left; the announcement goes first.
    if (announcement)
        announcement->Stop();
    server.Close();
    const QString violation = link.Finish();
    if (!violation.isEmpty()) {
        err << ProgramName << ": " << violation << Qt::endl;
        return esLinkFailed;
    }
    return esAcknowledged;
}
