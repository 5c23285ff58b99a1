// An ALSA capture PCM for tests, loaded by ALSA itself from a test's private configuration
// (`type test_line`), that stands in for a sound card's input: it plays a raw file of 16-bit
// mono samples, from its start at each open and then silence, and it can be unplugged and
// overrun on the test's word, as a USB adapter can:
//
//   pcm.NAME {
//       type test_line
//       file "PATH"      # the samples
//       rate 8000        # the only rate it has
//       gone "PATH"      # while this file exists, the device is unplugged: it does not open,
//                        # and a running PCM is disconnected
//       overrun "PATH"   # when this file appears, the PCM overruns once and removes it
//       clocked false    # true: it fills at its rate by the monotonic clock, as a card does;
//                        # false: it always has a buffer full, as the null plugin has
//   }

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct TestLine {
    snd_pcm_ioplug_t io{};
    std::string file, gone, overrun;
    unsigned rate = 8000;
    bool clocked = false;
    std::FILE* samples = nullptr;
    timespec startedAt{};
};

bool exists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

TestLine* of(snd_pcm_ioplug_t* io) {
    return static_cast<TestLine*>(io->private_data);
}

int start(snd_pcm_ioplug_t* io) {
    clock_gettime(CLOCK_MONOTONIC, &of(io)->startedAt);
    return 0;
}

int stop(snd_pcm_ioplug_t*) {
    return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io) {
    TestLine* line = of(io);
    if (exists(line->gone)) {
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
        return static_cast<snd_pcm_sframes_t>(io->hw_ptr % io->buffer_size);
    }
    if (exists(line->overrun)) {
        ::unlink(line->overrun.c_str());
        return -EPIPE;
    }
    // Never a whole buffer: the hardware pointer is told modulo its size.
    snd_pcm_uframes_t filled = io->appl_ptr + io->buffer_size - 1;
    if (line->clocked) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double elapsed = static_cast<double>(now.tv_sec - line->startedAt.tv_sec) +
                               static_cast<double>(now.tv_nsec - line->startedAt.tv_nsec) / 1e9;
        filled = static_cast<snd_pcm_uframes_t>(elapsed * line->rate);
        if (filled - io->appl_ptr >= io->buffer_size)
            return -EPIPE;
    }
    return static_cast<snd_pcm_sframes_t>(filled % io->buffer_size);
}

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    auto* out =
        static_cast<std::int16_t*>(areas[0].addr) + (areas[0].first + offset * areas[0].step) / 16;
    std::size_t got = 0;
    if (of(io)->samples)
        got = std::fread(out, sizeof(std::int16_t), size, of(io)->samples);
    std::memset(out + got, 0, (size - got) * sizeof(std::int16_t));
    return static_cast<snd_pcm_sframes_t>(size);
}

int close(snd_pcm_ioplug_t* io) {
    TestLine* line = of(io);
    if (line->samples)
        std::fclose(line->samples);
    ::close(io->poll_fd);
    delete line;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = start;
    c.stop = stop;
    c.pointer = pointer;
    c.transfer = transfer;
    c.close = close;
    return c;
}();

int constrain(snd_pcm_ioplug_t* io, unsigned rate) {
    static const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned formats[] = {SND_PCM_FORMAT_S16};
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, accesses);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 1);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, rate, rate);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 64 * 1024);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024);
    return err;
}

} // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(test_line) {
    (void)root;
    if (stream != SND_PCM_STREAM_CAPTURE)
        return -EINVAL;
    auto* line = new TestLine;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        const std::string key = id;
        const char* text = nullptr;
        long number = 0;
        if (key == "comment" || key == "type" || key == "hint")
            continue;
        if ((key == "file" || key == "gone" || key == "overrun") &&
            snd_config_get_string(n, &text) >= 0)
            (key == "file" ? line->file : key == "gone" ? line->gone : line->overrun) = text;
        else if (key == "rate" && snd_config_get_integer(n, &number) >= 0)
            line->rate = static_cast<unsigned>(number);
        else if (key == "clocked")
            line->clocked = snd_config_get_bool(n) > 0;
        else {
            SNDERR("test_line: unknown field %s", id);
            delete line;
            return -EINVAL;
        }
    }
    if (exists(line->gone)) {
        delete line;
        return -ENODEV;
    }
    line->samples = std::fopen(line->file.c_str(), "rb");
    line->io.version = SND_PCM_IOPLUG_VERSION;
    line->io.name = "test line";
    line->io.callback = &kCallbacks;
    line->io.private_data = line;
    line->io.poll_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    line->io.poll_events = POLLIN;
    line->io.mmap_rw = 0;
    int err = snd_pcm_ioplug_create(&line->io, name, stream, mode);
    if (err < 0) {
        if (line->samples)
            std::fclose(line->samples);
        ::close(line->io.poll_fd);
        delete line;
        return err;
    }
    if ((err = constrain(&line->io, line->rate)) < 0) {
        snd_pcm_ioplug_delete(&line->io);
        return err;
    }
    *pcmp = line->io.pcm;
    return 0;
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(test_line);
}
