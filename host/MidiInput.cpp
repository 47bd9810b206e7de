/*
 * Receives MIDI from the ALSA sequencer and passes it on as raw bytes. openMidiInput loads the
 * library, opens a sequencer client with one port, and hands both to an AlsaInput, which
 * subscribes that port either to the one named in the setting or to those that look like
 * keyboards. A thread then waits for events, decodes them and calls the deliver function. The
 * destructor stops that thread before it releases what the thread uses.
 */
#include "host/MidiInput.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace host {

namespace {

// The sequencer calls this file makes, looked up in libasound at run time.
struct Alsa {
    void* handle = nullptr;
// One list drives both the pointer declarations and the lookups, so a new call needs only a line
// here. Each name stands without its snd_ prefix: seq_open is looked up as snd_seq_open.
#define ZK_ALSA_CALLS(X)                                                                           \
    X(lib_error_set_handler)                                                                       \
    X(seq_open)                                                                                    \
    X(seq_close)                                                                                   \
    X(seq_set_client_name)                                                                         \
    X(seq_create_simple_port)                                                                      \
    X(seq_connect_from)                                                                            \
    X(seq_event_input)                                                                             \
    X(seq_nonblock)                                                                                \
    X(seq_poll_descriptors_count)                                                                  \
    X(seq_poll_descriptors)                                                                        \
    X(seq_client_id)                                                                               \
    X(seq_parse_address)                                                                           \
    X(seq_client_info_malloc)                                                                      \
    X(seq_client_info_free)                                                                        \
    X(seq_client_info_set_client)                                                                  \
    X(seq_client_info_get_client)                                                                  \
    X(seq_query_next_client)                                                                       \
    X(seq_port_info_malloc)                                                                        \
    X(seq_port_info_free)                                                                          \
    X(seq_port_info_set_client)                                                                    \
    X(seq_port_info_set_port)                                                                      \
    X(seq_port_info_get_client)                                                                    \
    X(seq_port_info_get_port)                                                                      \
    X(seq_port_info_get_capability)                                                                \
    X(seq_port_info_get_type)                                                                      \
    X(seq_query_next_port)                                                                         \
    X(seq_get_any_port_info)                                                                       \
    X(midi_event_new)                                                                              \
    X(midi_event_free)                                                                             \
    X(midi_event_no_status)                                                                        \
    X(midi_event_decode)
// decltype takes only the type from the ALSA header and makes no reference to the function, so the
// program need not be linked with libasound.
#define ZK_ALSA_POINTER(name) decltype(&snd_##name) name = nullptr;
    ZK_ALSA_CALLS(ZK_ALSA_POINTER)
#undef ZK_ALSA_POINTER

    bool load() {
        handle = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
// A single missing symbol fails the whole load, so after success the pointers can be called
// without a check. The handle stays set on failure and the destructor closes it.
#define ZK_ALSA_LOOKUP(name)                                                                       \
    name = reinterpret_cast<decltype(&snd_##name)>(::dlsym(handle, "snd_" #name));                 \
    if (!name) return false;
        ZK_ALSA_CALLS(ZK_ALSA_LOOKUP)
#undef ZK_ALSA_LOOKUP
        return true;
    }
    ~Alsa() {
        if (handle) ::dlclose(handle);
    }
};

// The library's own messages (a machine without a sequencer, say) are not
// the user's business: the program says what matters itself.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// A port a keyboard plays into: readable by subscription, a piece of
// hardware or a port that stands for one (a virtual MIDI cable).
constexpr unsigned kInputCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
// One of these bits is enough for isKeyboardPort, whereas both of the capability bits above are
// required.
constexpr unsigned kInputTypes = SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;

// Owns the library, the sequencer handle, the decoder and the thread. The library must outlast the
// rest, as they are released through its pointers: the destructor's body does that first, and
// alsa_ unloads as a member afterwards.
class AlsaInput final : public MidiInput {
  public:
    AlsaInput(std::unique_ptr<Alsa> alsa, snd_seq_t* seq, int port, bool automatic,
              MidiDeliver deliver)
        : alsa_(std::move(alsa)), seq_(seq), port_(port), automatic_(automatic),
          deliver_(std::move(deliver)) {}

    // The flag is set before the wake-up, so the thread finds it when poll returns. Only after the
    // join may the event file, decoder and sequencer go, since run uses all three. The checks
    // cover an object whose start failed or was not reached.
    ~AlsaInput() override {
        stop_ = true;
        if (wake_ >= 0) {
            eventfd_write(wake_, 1);
        }
        if (thread_.joinable()) thread_.join();
        if (wake_ >= 0) ::close(wake_);
        if (decoder_) alsa_->midi_event_free(decoder_);
        alsa_->seq_close(seq_);
    }

    bool start(std::string* error) {
        if (alsa_->midi_event_new(256, &decoder_) < 0) {
            if (error) *error = "cannot make a MIDI decoder";
            return false;
        }
        // Turns running status off, so each decoded message carries its own status byte. Two notes
        // on one channel come as 90 3C 40 and 90 40 40, not with the second cut to 40 40.
        alsa_->midi_event_no_status(decoder_, 1);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) {
            if (error) *error = "cannot make an event file";
            return false;
        }
        // Announcements are subscribed to before the scan, so a port that appears during it is not
        // missed. One met both ways is merely asked for twice, as connect's result is ignored
        // there.
        if (automatic_) {
            // Ports that appear later are announced by the system client.
            alsa_->seq_connect_from(seq_, port_, SND_SEQ_CLIENT_SYSTEM,
                                    SND_SEQ_PORT_SYSTEM_ANNOUNCE);
            connectEveryInput();
        }
        // run drains events until the input call fails for want of more. In blocking mode it would
        // wait inside that call, where the event file cannot wake it.
        alsa_->seq_nonblock(seq_, 1);
        // Last, because the thread uses the decoder, the event file and the sequencer set up
        // above; the scan is over too, so the two threads do not share the sequencer handle.
        thread_ = std::thread([this] { run(); });
        return true;
    }

    bool connect(int client, int port) {
        return alsa_->seq_connect_from(seq_, port_, client, port) >= 0;
    }

  private:
    // Leaves out the system client and this program's own, then asks for both input capabilities,
    // no NO_EXPORT mark and a fitting type. A port that can be read but not subscribed to is
    // refused.
    bool isKeyboardPort(const snd_seq_port_info_t* info) const {
        const int client = alsa_->seq_port_info_get_client(info);
        if (client == SND_SEQ_CLIENT_SYSTEM || client == alsa_->seq_client_id(seq_)) return false;
        const unsigned caps = alsa_->seq_port_info_get_capability(info);
        if ((caps & kInputCaps) != kInputCaps || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) return false;
        return (alsa_->seq_port_info_get_type(info) & kInputTypes) != 0;
    }

    // Walks the clients and, within each, their ports. The queries return the entry after the one
    // held in the info, so -1 starts from the first and a negative result ends the walk.
    void connectEveryInput() {
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        if (alsa_->seq_client_info_malloc(&client) < 0) return;
        if (alsa_->seq_port_info_malloc(&port) < 0) {
            alsa_->seq_client_info_free(client);
            return;
        }
        alsa_->seq_client_info_set_client(client, -1);
        while (alsa_->seq_query_next_client(seq_, client) >= 0) {
            const int id = alsa_->seq_client_info_get_client(client);
            alsa_->seq_port_info_set_client(port, id);
            // Back to -1 for each client; otherwise the search would go on from the last port
            // number of the client before.
            alsa_->seq_port_info_set_port(port, -1);
            while (alsa_->seq_query_next_port(seq_, port) >= 0)
                if (isKeyboardPort(port)) connect(id, alsa_->seq_port_info_get_port(port));
        }
        alsa_->seq_port_info_free(port);
        alsa_->seq_client_info_free(client);
    }

    // The announcement gives only an address, so the port's details are fetched for the same test
    // as in the scan. If the port has already gone, the lookup fails and nothing is connected.
    void portAppeared(const snd_seq_addr_t& address) {
        snd_seq_port_info_t* port = nullptr;
        if (alsa_->seq_port_info_malloc(&port) < 0) return;
        if (alsa_->seq_get_any_port_info(seq_, address.client, address.port, port) >= 0 &&
            isKeyboardPort(port))
            connect(address.client, address.port);
        alsa_->seq_port_info_free(port);
    }

    void run() {
        const int count = alsa_->seq_poll_descriptors_count(seq_, POLLIN);
        // One slot more than the sequencer needs: the last holds the event file, so a single poll
        // waits for MIDI and for the destructor.
        std::vector<pollfd> fds(std::size_t(count > 0 ? count : 0) + 1);
        if (count > 0) alsa_->seq_poll_descriptors(seq_, fds.data(), unsigned(count), POLLIN);
        fds.back() = pollfd{wake_, POLLIN, 0};
        unsigned char bytes[256];
        while (!stop_) {
            // There is no timeout, so only an event or the event file ends the wait. An
            // interrupted poll goes on to the drain below, which then finds nothing and comes back
            // here.
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR) break;
            snd_seq_event_t* event = nullptr;
            while (!stop_ && alsa_->seq_event_input(seq_, &event) >= 0 && event) {
                // Port announcements are used up here and not passed on as MIDI.
                if (event->type == SND_SEQ_EVENT_PORT_START) {
                    if (automatic_) portAppeared(event->data.addr);
                    continue;
                }
                // Events with no MIDI byte form give a negative count and are dropped.
                const long n = alsa_->midi_event_decode(decoder_, bytes, sizeof bytes, event);
                // Runs on this thread, not the one that opened the input, so the receiver must
                // allow for that and stay usable until the destructor has joined. The bytes are
                // copied into a vector because the buffer is used again for the next event.
                if (n > 0) deliver_(std::vector<pc::u8>(bytes, bytes + n));
            }
        }
    }

    std::unique_ptr<Alsa> alsa_;
    snd_seq_t* seq_ = nullptr;
    int port_ = 0;
    bool automatic_ = false;
    MidiDeliver deliver_;
    snd_midi_event_t* decoder_ = nullptr;
    // -1 until start has made it. It is written once, by the destructor, and not read back: by
    // then the loop is ending.
    int wake_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

// Null means no input: "none" asks for that and leaves `error` alone. An empty setting counts as
// "auto"; anything else names one port, and failing to reach it is reported.
std::unique_ptr<MidiInput> openMidiInput(const std::string& setting, MidiDeliver deliver,
                                         std::string* error) {
    if (setting == "none") return nullptr;
    const bool automatic = setting.empty() || setting == "auto";
    auto fail = [&](const std::string& why) -> std::unique_ptr<MidiInput> {
        // Auto is quiet: a machine without MIDI is the usual case.
        if (!automatic && error) *error = "MIDI input " + setting + ": " + why;
        return nullptr;
    };
    auto alsa = std::make_unique<Alsa>();
    if (!alsa->load()) return fail("the ALSA library cannot be loaded");
    alsa->lib_error_set_handler(quietAlsa);
    snd_seq_t* seq = nullptr;
    if (alsa->seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0) < 0 || !seq)
        return fail("there is no ALSA sequencer");
    alsa->seq_set_client_name(seq, "ZK Tracker");
    // Writable by subscription, the counterpart of the readable ports it is connected to.
    const int port = alsa->seq_create_simple_port(
        seq, "MIDI in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // Until an AlsaInput exists, the sequencer must be closed by hand on each way out, and before
    // `alsa` unloads the library.
    if (port < 0) {
        alsa->seq_close(seq);
        return fail("cannot make a sequencer port");
    }
    snd_seq_addr_t address{};
    // Takes an address such as "20:0", which gives client 20 and port 0.
    if (!automatic && alsa->seq_parse_address(seq, &address, setting.c_str()) < 0) {
        alsa->seq_close(seq);
        return fail("no such port");
    }
    // From here the object owns the library and the sequencer, so the returns below need no
    // clean-up of their own. A named port is connected before the thread starts.
    auto input =
        std::make_unique<AlsaInput>(std::move(alsa), seq, port, automatic, std::move(deliver));
    if (!automatic && !input->connect(address.client, address.port))
        return fail("cannot subscribe to it");
    if (!input->start(error)) return nullptr;
    return input;
}

} // namespace host
