#include "lan/DnssdPublisher.h"

#include "lan/AvahiPoll.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QHostInfo>

namespace {

// A TXT string holds at most 255 bytes.
constexpr qsizetype MaxTxtBytes = 255;

QByteArray TxtEntry(const char *key, const QString &value) {
    QByteArray entry = QByteArray(key) + '=' + value.toUtf8();
    entry.truncate(MaxTxtBytes);
    return entry;
}

} // namespace

// The daemon's client and the one entry group that holds every service. The poll is declared
// first so that it outlives both.
struct TDnssdPublisher::TAvahi {
    TAvahiPoll Poll;
    AvahiClient *Client = nullptr;
    AvahiEntryGroup *Group = nullptr;

    ~TAvahi() {
        // Freeing the client frees its groups, which withdraws their services.
        if (Client)
            avahi_client_free(Client);
    }
};

TDnssdPublisher::TDnssdPublisher(QObject *parent) : QObject(parent) {}

TDnssdPublisher::~TDnssdPublisher() = default;

void TDnssdPublisher::Publish(const TInstrumentIdentity &identity, const TServedFaces &served) {
    if (served.Address.isLoopback()) {
        Withdraw();
        SetState(dsLocalOnly);
        return;
    }
    const bool changed = !avahi_ || !(served == served_) ||
                         identity.FirmwareVersion != identity_.FirmwareVersion ||
                         identity.Model != identity_.Model;
    identity_ = identity;
    served_ = served;
    if (!avahi_) {
        avahi_ = std::make_unique<TAvahi>();
        int error = 0;
        // Without a daemon the client waits for one to appear instead of failing; it connects
        // to the local bus only, which answers at once.
        avahi_->Client = avahi_client_new(
            avahi_->Poll.Api(), AVAHI_CLIENT_NO_FAIL,
            [](AvahiClient *client, AvahiClientState state, void *self) {
                auto *publisher = static_cast<TDnssdPublisher *>(self);
                // The first report comes from inside avahi_client_new.
                if (publisher->avahi_ && !publisher->avahi_->Client)
                    publisher->avahi_->Client = client;
                publisher->ClientChanged(state);
            },
            this, &error);
        if (!avahi_->Client) {
            avahi_.reset();
            SetState(dsFailed, QString::fromUtf8(avahi_strerror(error)));
        }
        return;
    }
    if (changed && avahi_client_get_state(avahi_->Client) == AVAHI_CLIENT_S_RUNNING)
        Register();
}

void TDnssdPublisher::Withdraw() {
    avahi_.reset();
    name_.clear();
    SetState(dsOff);
}

QString TDnssdPublisher::StateText() const {
    switch (state_) {
    case dsOff:
        return QStringLiteral("DNS-SD: not announced");
    case dsNoDaemon:
        return QStringLiteral("DNS-SD: not announced, no Avahi daemon is running");
    case dsLocalOnly:
        return QStringLiteral("DNS-SD: not announced, the listen address is this computer only");
    case dsRegistering:
        return QStringLiteral("DNS-SD: announcing \"%1\"").arg(name_);
    case dsPublished:
        return QStringLiteral("DNS-SD: announced as \"%1\"").arg(name_);
    case dsFailed:
        break;
    }
    return QStringLiteral("DNS-SD: not announced, %1").arg(detail_);
}

void TDnssdPublisher::SetState(TState state, const QString &detail) {
    if (state == state_ && detail == detail_)
        return;
    state_ = state;
    detail_ = detail;
    emit StateChanged(state);
}

void TDnssdPublisher::ClientChanged(int state) {
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        Register();
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host's own name is being settled: the services follow once it is.
        if (avahi_->Group)
            avahi_entry_group_reset(avahi_->Group);
        SetState(dsRegistering);
        break;
    case AVAHI_CLIENT_CONNECTING:
        // The daemon is not there (or went away): its groups went with it.
        if (avahi_->Group) {
            avahi_entry_group_free(avahi_->Group);
            avahi_->Group = nullptr;
        }
        SetState(dsNoDaemon);
        break;
    case AVAHI_CLIENT_FAILURE:
        SetState(dsFailed, QString::fromUtf8(avahi_strerror(avahi_client_errno(avahi_->Client))));
        break;
    }
}

void TDnssdPublisher::GroupChanged(int state) {
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        SetState(dsPublished);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION: {
        // Another instrument has the name: take the one Avahi proposes ("... #2") and try again.
        char *alternative = avahi_alternative_service_name(name_.toUtf8().constData());
        name_ = QString::fromUtf8(alternative);
        avahi_free(alternative);
        Register();
        break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
        SetState(dsFailed, QString::fromUtf8(avahi_strerror(avahi_client_errno(avahi_->Client))));
        break;
    default:
        break;
    }
}

void TDnssdPublisher::Register() {
    AvahiClient *client = avahi_->Client;
    if (name_.isEmpty()) {
        QString host = QString::fromUtf8(avahi_client_get_host_name(client));
        if (host.isEmpty())
            host = QHostInfo::localHostName();
        name_ = QStringLiteral("Veltrane AD985x on %1").arg(host);
        // A DNS-SD instance name holds at most 63 bytes.
        while (name_.toUtf8().size() > 63)
            name_.chop(1);
    }
    if (!avahi_->Group) {
        avahi_->Group = avahi_entry_group_new(
            client,
            [](AvahiEntryGroup *, AvahiEntryGroupState state, void *self) {
                static_cast<TDnssdPublisher *>(self)->GroupChanged(state);
            },
            this);
        if (!avahi_->Group) {
            SetState(dsFailed, QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
            return;
        }
    } else {
        avahi_entry_group_reset(avahi_->Group);
    }

    const QByteArray entries[] = {
        QByteArray("txtvers=1"),
        TxtEntry("Manufacturer", identity_.Manufacturer),
        TxtEntry("Model", identity_.Model),
        TxtEntry("SerialNumber", identity_.SerialNumber),
        TxtEntry("FirmwareVersion", identity_.FirmwareVersion),
    };
    AvahiStringList *txt = nullptr;
    // avahi_string_list_add puts each before the others: added last to first, they keep order.
    for (auto entry = std::rbegin(entries); entry != std::rend(entries); ++entry)
        txt = avahi_string_list_add(txt, entry->constData());

    struct TService {
        const char *Type;
        quint16 Port;
    };
    std::vector<TService> services = {{"_scpi-raw._tcp", served_.RawPort}};
    if (served_.Vxi11)
        services.push_back({"_vxi-11._tcp", served_.Vxi11Port});
    if (served_.WebPort != 0) {
        services.push_back({"_http._tcp", served_.WebPort});
        services.push_back({"_lxi._tcp", served_.WebPort});
    }

    const QByteArray name = name_.toUtf8();
    int error = 0;
    for (const TService &service : services) {
        error = avahi_entry_group_add_service_strlst(
            avahi_->Group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
            name.constData(), service.Type, nullptr, nullptr, service.Port, txt);
        if (error < 0)
            break;
    }
    avahi_string_list_free(txt);
    if (error == AVAHI_ERR_COLLISION) {
        // A service of this program already holds the name on this host.
        GroupChanged(AVAHI_ENTRY_GROUP_COLLISION);
        return;
    }
    if (error >= 0)
        error = avahi_entry_group_commit(avahi_->Group);
    if (error < 0) {
        SetState(dsFailed, QString::fromUtf8(avahi_strerror(error)));
        return;
    }
    SetState(dsRegistering);
}
