// Decoder runs against stand-in decoders: small scripts of the fake program that print what a real jt9 cannot
// be made to print (timed bursts, repeats across sub-bands, markers, junk, invalid UTF-8, a process that never
// ends).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "decoder/decoder.hpp"
#include "decoder/run_steps.hpp"
#include "decoder/start_in.hpp"
#include "encode/encode.hpp"
#include "platform/datadir.hpp"
#include "support/fake_program.hpp"
#include "support/scratch_dir.hpp"

using namespace kyb_wom;
using namespace kyb_wom::decoder;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Scratch = kyb_wom::testing::ScratchDir;
using kyb_wom::testing::fake_program;

namespace {

// Reads in binary mode so the WAV comparison sees the bytes unchanged by newline translation. A
// file that cannot be opened gives an empty string, so a missing copy shows up as a failed
// comparison.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits into lines without their newline; a last line that lacks one still counts. A missing file
// gives an empty list, which fails the comparisons instead of throwing.
std::vector<std::string> lines_of(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Every run ends with exactly one final result; intermediate ones carry decodes and no error.
void check_rules(const std::vector<DecodeResult>& results, std::uint64_t period) {
    // A failed ASSERT leaves just this function, so the caller goes on after it. An empty log is
    // how a run that sent nothing within the limit of collect() is reported.
    ASSERT_FALSE(results.empty());
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& r = results[i];
        EXPECT_EQ(r.period, period);
        // done has to be set on the last index and nowhere else: with three results, i = 2 gives 3
        // == 3, while an earlier done or a last result without it fails.
        EXPECT_EQ(r.done, i + 1 == results.size());
        if (i > 0) {
            EXPECT_GE(r.elapsed, results[i - 1].elapsed);
        }
        if (!r.done) {
            EXPECT_FALSE(r.error.has_value());
            EXPECT_FALSE(r.decodes.empty());
        }
        // An error travels without decodes, so a run that fails late must have delivered what it
        // found in an earlier result. The deadline test relies on this when it expects two
        // results.
        if (r.error) {
            EXPECT_TRUE(r.decodes.empty());
        }
        // Frequencies rise within one result, equal values allowed. Nothing is checked across
        // results, because a later group may hold lower frequencies.
        for (std::size_t k = 1; k < r.decodes.size(); ++k) EXPECT_LE(r.decodes[k - 1].freq, r.decodes[k].freq);
        for (const auto& d : r.decodes) {
            EXPECT_EQ(d.period, period);
            EXPECT_FALSE(d.own);
        }
    }
}

// Keeps the results in order of arrival, since the grouping tests look at which decodes came
// together.
struct RunLog {
    std::vector<DecodeResult> results;
    // Joins the decodes group after group. The list is therefore sorted by frequency inside a
    // group but not as a whole, and tests with several processes sort the texts before comparing.
    std::vector<sim::Decode> decodes() const {
        std::vector<sim::Decode> all;
        for (const auto& r : results) all.insert(all.end(), r.decodes.begin(), r.decodes.end());
        return all;
    }
    // Needs at least one result.
    const DecodeResult& last() const { return results.back(); }
};

// Collects a run's results up to the final one, then checks that nothing follows and the run let go of its
// sending end.
RunLog collect(util::Receiver<DecodeResult>& rx, std::uint64_t period, std::chrono::seconds limit = 40s) {
    RunLog run;
    // The steady clock keeps the limit independent of changes to the system time.
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        // Waits in short slices so that the limit is looked at again even when nothing arrives.
        auto r = rx.recv_for(50ms);
        if (!r) continue;
        run.results.push_back(std::move(*r));
        if (run.results.back().done) break;
    }
    // The wait comes before the check for disconnection: it catches a stray result after the final
    // one and gives the run time to drop its sender.
    EXPECT_FALSE(rx.recv_for(300ms).has_value());
    EXPECT_TRUE(rx.disconnected());
    // Also catches a run that hit the limit: its last result lacks done, or there is none at all.
    check_rules(run.results, period);
    return run;
}

// Runs one decode from start to final result. The defaults fix the WAV name that the tests look
// for: the last six digits of period 115234567 and the label 143015 give 234567_143015.wav.
RunLog run_in(const fs::path& folder, const fs::path& jt9, int mode, std::vector<float> samples, Context ctx = {},
              std::uint64_t period = 115234567, std::uint8_t depth = 3) {
    auto [tx, rx] = util::channel<DecodeResult>();
    // The sender is moved in, so no copy of it stays here to keep the channel connected when
    // collect() checks it.
    start_in(folder, jt9, mode, period, "143015", std::move(samples), depth, std::move(ctx), std::move(tx));
    return collect(rx, period);
}

std::vector<std::string> texts(const std::vector<sim::Decode>& ds) {
    std::vector<std::string> out;
    for (const auto& d : ds) out.push_back(d.text);
    return out;
}

// The scripts do not analyse the sound, so four samples are enough; their values matter where the
// WAV bytes are compared.
std::vector<float> some_audio() { return std::vector<float>{0.0f, 0.5f, -0.25f, 0.125f}; }

}  // namespace

TEST(FakeRun, CommandLinesFoldersAndTheWavFile) {
    Scratch s;
    fs::path log = s / "log";
    fs::create_directories(log);
    // Each process notes its folder and arguments, keeps a copy of the WAV file, and prints one decode.
    const std::string at = platform::path_text(log) + "/";
    // The ninth argument is the low edge of the sub-band, which gives both processes separate log
    // files. For the band starting at 200 the script writes args-200 and prints CQ K200 at 300 Hz.
    fs::path jt9 = fake_program(s / "jt9", "write " + at + "pwd-$9 $pwd\n" + "args " + at + "args-$9\n" +
                                               "copy $last " + at + "copy-$9.wav\n" +
                                               "out 000000 -10 0.2 ${9+100} ~  CQ K$9 FN42\n"
                                               "out <DecodeFinished>   0   1        0");
    fs::path folder = s / "tmp" / "kyb-wom-decode";
    Context ctx;
    ctx.my_call = "K1ABC";
    // Two parts mean two processes, on 200 to 1450 Hz and 1390 to 4000 Hz; the bands overlap by 60
    // Hz.
    ctx.parts = 2;
    auto samples = some_audio();
    RunLog run = run_in(folder, jt9, MODE_FT8, samples, ctx);

    // The message is evaluated just when the check fails, which is when error holds a value to
    // dereference.
    EXPECT_FALSE(run.last().error.has_value()) << *run.last().error;
    auto got = texts(run.decodes());
    // The two processes race, so the order of their decodes is not fixed.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"CQ K1390 FN42", "CQ K200 FN42"}));
    // The WAV lies in the common folder, not in part0 or part1, because both processes read the
    // same file.
    const fs::path wav = folder / "234567_143015.wav";
    EXPECT_FALSE(fs::exists(wav));  // gone after the run
    const std::vector<std::pair<std::string, SubBand>> bands = {{"part0", {200, 1450}}, {"part1", {1390, 4000}}};
    for (const auto& [name, band] : bands) {
        const std::string low = std::to_string(band.low);
        // The working folder differs per process, so files that one of them writes there cannot
        // clash with those of the other.
        EXPECT_EQ(lines_of(log / ("pwd-" + low)), std::vector<std::string>{(folder / name).string()});
        EXPECT_EQ(lines_of(log / ("args-" + low)),
                  jt9_args(MODE_FT8, 3, (folder / name).string(), band, ctx, wav.string()));
        // The copy was made while the process ran. It shows that the WAV was complete before the
        // start, which cannot be seen afterwards because the file is deleted.
        EXPECT_EQ(read_file(log / ("copy-" + low + ".wav")), wav_bytes(samples));
    }
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type; what remains must give access to
    // the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

TEST(FakeRun, OneBandWorksInTheTemporaryFolderItself) {
    Scratch s;
    // The first line is just a path and must be dropped as no decode. The second puts the whole
    // argument list into the message text, so one decode carries the command line to the check.
    fs::path jt9 = fake_program(s / "jt9", "out $pwd\nout 000000 1 0.1 1000 ~ CQ $*");
    fs::path folder = s / "kyb-wom-decode-RIG2";
    Context ctx;
    ctx.parts = 3;  // FT4 ignores it
    RunLog run = run_in(folder, jt9, MODE_FT4, some_audio(), ctx);
    auto all = run.decodes();
    ASSERT_EQ(all.size(), 1u);
    // With one band, -a and -t both name the folder itself, without a part0 below it, and no band
    // edges are passed.
    EXPECT_EQ(all[0].text, "CQ -5 -d 3 -a " + folder.string() + " -t " + folder.string() + " " +
                               (folder / "234567_143015.wav").string());
}

TEST(FakeRun, GroupsDecodesThatArriveWithin150Ms) {
    Scratch s;
    // Printing times are about 0, 0.05, 0.65 and 1.25 s. The first two fall inside one 150 ms
    // window; the later gaps of 0.6 s are far outside it.
    fs::path jt9 = fake_program(s / "jt9",
                                "out 000000 -1 0.1 1500 ~ CQ K1AAA FN42\n"
                                "sleep 0.05\n"
                                "out 000000 -2 0.1  900 ~ CQ K1BBB FN42\n"
                                "sleep 0.6\n"
                                "out 000000 -3 0.1  700 ~ CQ K1CCC FN42\n"
                                "sleep 0.6\n"
                                "out 000000 -4 0.1  800 ~ CQ K1DDD FN42");
    RunLog run = run_in(s / "tmp", jt9, MODE_FT8, some_audio());
    // The fourth decode may come in a result of its own or within the final one, so three and four
    // results are both correct.
    ASSERT_GE(run.results.size(), 3u);
    // 900 Hz comes before 1500 Hz although it was printed later: a group is sorted before it is
    // sent.
    EXPECT_EQ(texts(run.results[0].decodes), (std::vector<std::string>{"CQ K1BBB FN42", "CQ K1AAA FN42"}));
    EXPECT_EQ(texts(run.results[1].decodes), std::vector<std::string>{"CQ K1CCC FN42"});
    EXPECT_EQ(texts(run.decodes()),
              (std::vector<std::string>{"CQ K1BBB FN42", "CQ K1AAA FN42", "CQ K1CCC FN42", "CQ K1DDD FN42"}));
    // The third decode travelled alone, about 150–270 ms after it was printed.
    double gap = run.results[1].elapsed - run.results[0].elapsed;
    // The first and third decodes are printed 0.65 s apart. If both are delayed by 150 to 270 ms,
    // the gap lies between 0.53 and 0.77 s; the bounds add some slack for a busy machine.
    EXPECT_GT(gap, 0.5);
    EXPECT_LT(gap, 0.9);
}

TEST(FakeRun, SameMessageFromTwoSubBandsIsReportedOnceWithTheFirstValues) {
    Scratch s;
    // The bands starting at 990 and 1840 sleep first, so the one at 200 reports the shared message
    // before them. Its SNR is the low edge modulo 50: 0 for 200, but 40 for the other two, which
    // shows whose values were kept.
    fs::path jt9 = fake_program(s / "jt9",
                                "unless $9 200 sleep 0.3\n"
                                "out 000000 ${9%50} 0.1 1020 ~ CQ K1ABC FN42\n"
                                "out 000000 -5 0.1 ${9+50} ~ CQ W$9 EN37");
    Context ctx;
    ctx.parts = 3;
    RunLog run = run_in(s / "tmp", jt9, MODE_FT8, some_audio(), ctx);
    auto all = run.decodes();
    std::vector<std::string> got = texts(all);
    std::sort(got.begin(), got.end());
    // Three copies of the shared message shrink to one, while the W messages differ by band and
    // must survive the filter.
    EXPECT_EQ(got, (std::vector<std::string>{"CQ K1ABC FN42", "CQ W1840 EN37", "CQ W200 EN37", "CQ W990 EN37"}));
    for (const auto& d : all)
        if (d.text == "CQ K1ABC FN42") {
            EXPECT_EQ(d.snr, 0);  // 200 % 50, from the first band
        }
}

TEST(FakeRun, MarkersJunkAndInvalidTextDoNotStopTheReading) {
    Scratch s;
    // More than a pipe's worth of output that is not decodes, invalid UTF-8 among it, decodes after it.
    fs::path jt9 = fake_program(s / "jt9",
                                "out \\xff\\xfe not text\n"
                                "out 000000 -12  0.3 1234 ~  CQ Q1KMN JN35  a1\n"
                                "out 000000 +05  0.1  800 ~  ?\n"
                                "out 000000 -3   inf 1000 ~  CQ INF DT\n"
                                "out 000000 -3   0.1  nan ~  CQ NAN FREQ\n"
                                "out 12:00 -3 0.1 1000 ~ CQ COLON\n"
                                "repeat 3000 out junk line $i \\xff with a bad byte and some length to fill the pipe\n"
                                "out 000000   4 -0.2 2000 `  R1CBP SP9LKP RR73 ?\n"
                                "out <DecodeFinished>   0   2        0");
    RunLog run = run_in(s / "tmp", jt9, MODE_FT8, some_audio());
    EXPECT_FALSE(run.last().error.has_value());
    auto all = run.decodes();
    // The trailing a1 and question mark are cut from the text, and a backtick is accepted as
    // marker just like the tilde.
    ASSERT_EQ(texts(all), (std::vector<std::string>{"CQ Q1KMN JN35", "R1CBP SP9LKP RR73"}));
    EXPECT_EQ(all[0].snr, -12);
    EXPECT_FLOAT_EQ(all[0].dt, 0.3f);
    EXPECT_FLOAT_EQ(all[0].freq, 1234.0f);
    // The label comes from the run, not from the 000000 that the script prints.
    EXPECT_EQ(all[0].label, "143015");
    EXPECT_FLOAT_EQ(all[1].dt, -0.2f);
}

TEST(FakeRun, ADecoderThatPrintsNothingOrFailsGivesOneEmptyFinalResult) {
    Scratch s;
    // Neither output on the error stream nor exit status 3 counts as an error: a decoder that
    // started and ended by itself gives a normal, empty result.
    for (const char* body : {"exit 0", "err usage: nothing here\nexit 3"}) {
        RunLog run = run_in(s / "tmp", fake_program(s / "jt9", body), MODE_FT8, some_audio());
        ASSERT_EQ(run.results.size(), 1u) << body;
        EXPECT_TRUE(run.last().decodes.empty());
        EXPECT_FALSE(run.last().error.has_value());
    }
}

TEST(FakeRun, AMissingDecoderEndsTheRunWithTheStartError) {
    Scratch s;
    fs::path folder = s / "tmp";
    RunLog run = run_in(folder, s / "no-such-jt9", MODE_FT8, some_audio());
    ASSERT_EQ(run.results.size(), 1u);
    ASSERT_TRUE(run.last().error.has_value());
    // The second half is the system's own text for a missing file.
    EXPECT_EQ(*run.last().error, "impossibile avviare jt9: No such file or directory");
    EXPECT_FALSE(fs::exists(folder / "234567_143015.wav"));
}

TEST(FakeRun, ATemporaryFolderThatIsALinkIsRefused) {
    Scratch s;
    fs::create_directories(s / "elsewhere");
    // The target exists and could be written to, so following the link would succeed; the refusal
    // has to come from a check of the folder itself.
    fs::create_directory_symlink(s / "elsewhere", s / "kyb-wom-decode");
    RunLog run = run_in(s / "kyb-wom-decode", fake_program(s / "jt9", "out 000000 1 0.1 1000 ~ CQ K1ABC FN42"),
                        MODE_FT8, some_audio());
    ASSERT_EQ(run.results.size(), 1u);
    ASSERT_TRUE(run.last().error.has_value());
    EXPECT_NE(run.last().error->find("collegamento simbolico"), std::string::npos) << *run.last().error;
    EXPECT_TRUE(fs::is_empty(s / "elsewhere"));  // no audio written through the link
}

TEST(FakeRun, DefaultTemporaryFolderIsPrivateUnderTmpdir) {
    Scratch s;
#ifdef _WIN32
    const char* variable = "TMP";  // the first that GetTempPath reads
#else
    const char* variable = "TMPDIR";
#endif
    const char* saved = std::getenv(variable);
    // Copied before setenv, which may invalidate the string behind the pointer. Later the pointer
    // is just tested for null.
    std::string keep = saved ? saved : "";
    ::setenv(variable, platform::path_text(s.path()).c_str(), 1);
    auto [tx, rx] = util::channel<DecodeResult>();
    decoder::start(fake_program(s / "jt9", "out $pwd"), MODE_FT8, 5, "000015", some_audio(), 1, {}, std::move(tx));
    // Waits for the end of the run before the variable is put back, so the change cannot reach a
    // run still in progress.
    RunLog run = collect(rx, 5);
    // A variable that was not set before is removed again, not left behind empty.
    if (saved)
        ::setenv(variable, keep.c_str(), 1);
    else
        ::unsetenv(variable);
    EXPECT_FALSE(run.last().error.has_value());
    // symlink_status does not follow links, so this holds for a real directory and not for a link
    // to one.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(s / "kyb-wom-decode")));
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::lstat((s / "kyb-wom-decode").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

TEST(FakeRun, ResolvesHashedCallsAfterTheRepeatFilter) {
    Scratch s;
    // 180000 samples are the 15 s of an FT8 period at 12000 Hz.
    std::vector<float> audio(180000, 0.0f);
    auto symbols = encode::tones("W9XYZ <PJ4/K1ABC> -11", MODE_FT8);
    ASSERT_TRUE(symbols.ok());
    auto wave = encode::waveform(*symbols, MODE_FT8, 1500.0, 12000.0);
    // Sample 9600 is 0.8 s, the usual FT8 start at 0.5 s plus the offset of 0.3 s that the script
    // prints. An FT8 wave of 151680 samples then ends at 161280, inside the buffer.
    for (std::size_t i = 0; i < wave.size(); ++i) audio[9600 + i] += wave[i];
    fs::path jt9 = fake_program(s / "jt9",
                                "out 000000 -11 0.3 1500 ~ W9XYZ <...> -11\n"
                                "out 000000 -11 0.3 1500 ~ W9XYZ <...> -11");
    Context ctx;
    // The wrong call stands first and differs in its last letter, so taking the first candidate
    // would fail; the choice has to agree with the signal in the audio.
    ctx.calls = {"PJ4/K1ABD", "PJ4/K1ABC"};
    RunLog run = run_in(s / "tmp", jt9, MODE_FT8, audio, ctx);
    // Both printed lines hold the same unresolved text, so they count as one message, which is
    // then filled in.
    EXPECT_EQ(texts(run.decodes()), std::vector<std::string>{"W9XYZ <PJ4/K1ABC> -11"});
}

TEST(FakeRun, TheDeadlineEndsAHangingDecoderAndKeepsWhatItFound) {
    Scratch s;
    fs::path pid_file = s / "pid";
    // The script sleeps for 100 s, longer than the 40 s limit of collect(), so the final result
    // can come in time just through the deadline. It writes its process number first, for the
    // check at the end.
    fs::path jt9 = fake_program(s / "jt9", "write " + platform::path_text(pid_file) +
                                               " $$\n"
                                               "out 000000 -7 0.1 1000 ~ CQ K1ABC FN42\n"
                                               "sleep 100");
    auto t0 = std::chrono::steady_clock::now();
    // 45000 samples are 3.75 s at 12000 Hz.
    RunLog run = run_in(s / "tmp", jt9, MODE_FT2, std::vector<float>(45000, 0.0f));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(run.results.size(), 2u);
    EXPECT_EQ(texts(run.results[0].decodes), std::vector<std::string>{"CQ K1ABC FN42"});
    ASSERT_TRUE(run.last().error.has_value());
    EXPECT_EQ(*run.last().error, "jt9 non ha terminato entro 13.75 s");
    EXPECT_GE(run.last().elapsed, 13.75);
    // Measured around the whole call, including the 300 ms that collect() waits after the final
    // result.
    EXPECT_LT(took, 18.0);
    // stol stops at the newline after the number.
    long pid = std::stol(read_file(pid_file));
    EXPECT_TRUE(kyb_wom::testing::process_ended(pid));  // ended and reaped
    EXPECT_FALSE(fs::exists(s / "tmp" / "234567_143015.wav"));
}
