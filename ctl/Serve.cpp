#include "ctl/Serve.h"

#include "ctl/Session.h"
#include "lan/Vxi11Server.h"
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

// VXI-11 on the raw socket's address, and one line on how clients find it, once the
// portmapper has been told.
bool StartVxi11(TVxi11Server &vxi11, const QHostAddress &address, QTextStream &out,
                QTextStream &err) {
    if (!vxi11.Listen(address)) {
        err << ProgramName << ": cannot serve VXI-11 on " << address.toString() << ": "
            << vxi11.ErrorString() << Qt::endl;
        return false;
    }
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
                                         const std::optional<QString> &remote) {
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
    TVxi11Server vxi11(instrument);
    if (request.Vxi11 && !StartVxi11(vxi11, request.Address, out, err))
        return esLinkFailed;

    QTimer tick;
    tick.setInterval(TickInterval);
    QObject::connect(&tick, &QTimer::timeout, &link, [&link] { link.SendPending(); });
    tick.start();
    WaitUnlessTerminated(-1);
    tick.stop();

    // No client changes anything while the link is left.
    server.Close();
    vxi11.Close();
    const QString violation = link.Finish();
    if (!violation.isEmpty()) {
        err << ProgramName << ": " << violation << Qt::endl;
        return esLinkFailed;
    }
    return esAcknowledged;
}
