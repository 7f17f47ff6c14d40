/*
 * Runs the serve command. ParseServeOptions checks the --listen, --remote and --http text into a
 * TServeRequest. TServer::Start then starts the instrument, enters the link, and opens the SCPI
 * socket, VXI-11 when asked, and the web pages unless they are off. Each step must succeed before
 * the next, and any failure returns esLinkFailed. Finish shuts the client-facing parts before the
 * instrument leaves the link. It runs at most once, because finished_ guards it and the destructor
 * calls it too. Serve blocks between Start and Finish until a terminate signal arrives.
 */
#include "ctl/Serve.h"

#include "ctl/Session.h"
#include "lan/HttpAnnouncement.h"
#include "lan/Vxi11Server.h"
#include "model/Instrument.h"
#include "platform/IniFiles.h"
#include "platform/RuleViolation.h"
#include "platform/TerminateSignals.h"
#include "scpi/InstrumentScpi.h"
#include "scpi/ScpiServer.h"

#include <QEventLoop>

namespace {

// The INI key that gives the web pages' port when --http names none.
const QString RemoteSection = QStringLiteral("Remote");
const QString HttpPortKey = QStringLiteral("HttpPort");

// The enter handshake's result and why the port did not open, waited for on the event loop.
std::pair<bool, QSerialPort::SerialPortError> Connect(TLink &link, const TLinkTarget &target) {
    std::pair<bool, QSerialPort::SerialPortError> outcome{false, QSerialPort::NoError};
    QEventLoop loop;
    // SetConnected reports through the callback, which quits the local loop; exec blocks until
    // that happens, making the asynchronous connect synchronous.
    link.SetConnected(TPortChoice{target.ComPort, target.Device}, &loop,
                      [&](bool entered, QSerialPort::SerialPortError openError) {
                          outcome = {entered, openError};
                          loop.quit();
                      });
    loop.exec();
    return outcome;
}

// VXI-11 on the raw socket's address, and one line on how clients find it, once the
// portmapper has been told.
bool StartVxi11(TVxi11Server &vxi11, const QHostAddress &address, QTextStream &out,
                QTextStream &err) {
    if (!vxi11.Listen(address)) {
        err << ProgramName << ": cannot serve VXI-11 on " << address.toString() << ": "
            << vxi11.ErrorString() << Qt::endl;
        return false;
    }
    // Waits for DiscoveryChanged only while discovery is pending, so the printed line reports the
    // settled outcome.
    if (vxi11.Discovery() == TVxi11Server::diPending) {
        QEventLoop loop;
        QObject::connect(&vxi11, &TVxi11Server::DiscoveryChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }
    out << "VXI-11 on " << address.toString() << ':' << vxi11.Port();
    if (vxi11.Discovery() == TVxi11Server::diRpcbind)
        out << ", registered with rpcbind";
    else if (vxi11.Discovery() == TVxi11Server::diOwnPortmapper)
        out << ", portmapper answered on port 111";
    else
        out << "; " << vxi11.DiscoveryNote();
    out << Qt::endl;
    return true;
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
        // "0" is accepted and asks for any free port; "-1" or "abc" fails toUInt.
        if (!ok || port > 65535)
            return TParsed<TServeRequest>::Fail(
                QStringLiteral("--remote takes a port from 0 (any free one) to 65535, not \"%1\"")
                    .arg(*remote));
        request.Port = quint16(port);
    }
    if (http) {
        bool ok = false;
        const uint port = http->toUInt(&ok);
        // "off" is checked before the number, case-insensitively, so the failed toUInt on "off"
        // does not matter.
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

TServer::TServer(const TServeRequest &request, QTextStream &out, QTextStream &err, LinkPort *port)
    : request_(request), out_(out), err_(err),
      instrument_(std::make_unique<TInstrument>(request.IniPath, port, request.Timeout)) {
    // Rule violations are reported on the error stream for the server's whole life; the instrument
    // is the receiver, so the connection ends with it.
    QObject::connect(
        instrument_.get(), &TInstrument::RuleViolated, instrument_.get(),
        [this](const QString &message) { err_ << ProgramName << ": " << message << Qt::endl; });
}

TServer::~TServer() {
    Finish();
}

quint16 TServer::Port() const {
    // 0 until Start has created the SCPI server.
    return server_ ? server_->Port() : 0;
}

int TServer::Start() {
    // A record the panel would refuse to show is loaded as far as it goes, as the panel does.
    try {
        // A record the panel refuses is only reported; serving goes on with what loaded.
        instrument_->Start();
    } catch (const ERuleViolation &e) {
        err_ << ProgramName << ": " << TIniFile(request_.IniPath).FileName()
             << ", section Main: " << e.Message() << Qt::endl;
    }

    const TLinkTarget &target = request_.Target;
    TLink &link = instrument_->Link();
    // The open error is checked before the handshake result, since a port that did not open gives
    // no handshake to judge.
    const auto [entered, openError] = Connect(link, target);
    if (openError != QSerialPort::NoError) {
        err_ << ProgramName << ": cannot open " << target.Name << ": "
             << OpenRefusal(target.Device, openError, QString()) << Qt::endl;
        return esLinkFailed;
    }
    if (!entered) {
        err_ << ProgramName << ": no answer to the enter handshake on " << target.Name << Qt::endl;
        return esLinkFailed;
    }
    // A generator whose adapter was pulled is looked for again, as the panel does.
    link.ReconnectTarget = [target]() -> std::optional<TPortChoice> {
        return TPortChoice{target.ComPort, target.Device};
    };

    // Built before the servers, which all serve through it.
    scpi_ = std::make_unique<TInstrumentScpi>(*instrument_);
    server_ = std::make_unique<TScpiServer>(*scpi_);
    if (!server_->Listen(request_.Address, request_.Port)) {
        err_ << ProgramName << ": cannot listen on " << request_.Address.toString() << " port "
             << request_.Port << ": " << server_->ErrorString() << Qt::endl;
        return esLinkFailed;
    }
    out_ << "listening on " << request_.Address.toString() << ':' << server_->Port() << Qt::endl;
    // Created even when VXI-11 is not wanted, so StartAnnouncement reads IsListening rather than
    // whether the pointer is set.
    vxi11_ = std::make_unique<TVxi11Server>(*scpi_);
    // A failure here returns without leaving the link; Finish, called at the latest by the
    // destructor, leaves it.
    if (request_.Vxi11 && !StartVxi11(*vxi11_, request_.Address, out_, err_))
        return esLinkFailed;
    if (!request_.HttpOff && !StartAnnouncement())
        return esLinkFailed;
    // Ticking starts only once every requested face is up.
    instrument_->StartTicking();
    return esAcknowledged;
}

bool TServer::StartAnnouncement() {
    // The web pages and the DNS-SD announcement beside the sockets, following the instrument.
    announcement_ = std::make_unique<THttpAnnouncement>(*scpi_);
    std::optional<quint16> httpPort = request_.HttpPort;
    // The INI value is used only when --http gave no port and the value lies from 0 to 65535; the
    // default -1 never qualifies.
    const qint32 iniPort = TIniFile(request_.IniPath).ReadInteger(RemoteSection, HttpPortKey, -1);
    if (!httpPort && iniPort >= 0 && iniPort <= 65535)
        httpPort = quint16(iniPort);
    THttpAnnouncement *announcement = announcement_.get();
    announcement->Follow(*instrument_);
    TServedFaces served;
    served.RawPort = server_->Port();
    served.Vxi11 = vxi11_ && vxi11_->IsListening();
    served.Address = request_.Address;
    if (!announcement->Start(served, httpPort)) {
        err_ << ProgramName << ": cannot serve web pages on " << request_.Address.toString()
             << " port " << *httpPort << ": " << announcement->ErrorString() << Qt::endl;
        return false;
    }
    out_ << announcement->HttpLine() << Qt::endl << announcement->DnssdLine() << Qt::endl;
    QObject::connect(announcement, &THttpAnnouncement::DnssdChanged, announcement,
                     [this, announcement] { out_ << announcement->DnssdLine() << Qt::endl; });
    return true;
}

int TServer::Finish() {
    // A second call returns esAcknowledged without reporting anything again.
    if (finished_)
        return esAcknowledged;
    finished_ = true;
    // No client changes anything while the link is left; the announcement goes first.
    if (announcement_)
        announcement_->Stop();
    if (server_)
        server_->Close();
    if (vxi11_)
        vxi11_->Close();
    // Finish returns the text of any rule violation hit while leaving the link, or an empty string
    // when there is none.
    const QString violation = instrument_->Finish();
    if (!violation.isEmpty()) {
        err_ << ProgramName << ": " << violation << Qt::endl;
        return esLinkFailed;
    }
    return esAcknowledged;
}

int Serve(const TServeRequest &request, QTextStream &out, QTextStream &err) {
    TServer server(request, out, err);
    if (const int status = server.Start(); status != esAcknowledged)
        return status;
    // Blocks until Ctrl+C or SIGTERM, while the event loop keeps serving clients.
    WaitUnlessTerminated(-1);
    // Finish's status becomes the exit status; the destructor then finds finished_ set and does
    // nothing.
    return server.Finish();
}
