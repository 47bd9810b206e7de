// zkplay's choice of how the mixer reads between sample values: nearest is
// the default sound exactly, each other choice sounds different, and
// --info --json tells what was chosen.
#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace zkplaytest;

// Renders three seconds of the demo song without options as the base, then once for each choice,
// and compares the sample bytes that readWav takes from the files. The second test compares text
// instead: the settings that the JSON output reports for given options.
TEST(ZkplayInterpolation, EachChoiceRendersItsOwnSound) {
    const std::string plain = temp("plain.wav");
    ASSERT_EQ(zkplay("", "--render " + plain + " --quiet --seconds 3 " + kDemo).code, 0);
    const std::string base = readWav(plain).data;
    // Fails for an empty render as well as a silent one, since zero bytes equal a string of length
    // zero.
    ASSERT_NE(base, std::string(base.size(), '\0'));
    std::set<std::string> heard;
    for (const char* choice : {"--interp nearest", "--interp linear", "--interp cubic",
                               "--interp sinc", "--interp=sinc --ramp", "--ramp"}) {
        SCOPED_TRACE(choice);
        const std::string out = temp("interp.wav");
        Outcome r = zkplay("", "--render " + out + " --quiet --seconds 3 " + choice + " " + kDemo);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string data = readWav(out).data;
        // The next choice renders to the same name without --force, so the file has to be gone by
        // then.
        std::remove(out.c_str());
        // With equal lengths, a difference below lies in the sample values.
        ASSERT_EQ(data.size(), base.size());
        if (std::string(choice) == "--interp nearest") {
            EXPECT_EQ(data, base);
        } else {
            EXPECT_NE(data, base);
            // The set holds the renders so far, so this compares each choice with all earlier
            // ones: --ramp alone must differ from sinc with --ramp too.
            EXPECT_TRUE(heard.insert(data).second) << "the same as another choice";
        }
    }
    std::remove(plain.c_str());

    Outcome bad = zkplay("", "--render " + temp("x.wav") + " --interp spline " + kDemo);
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("unknown interpolation: spline"), std::string::npos) << bad.err;
}

TEST(ZkplayInterpolation, InfoEchoesTheSettings) {
    struct Case {
        const char* options;
        const char* echo;
    } cases[] = {
        {"", "\"interpolation\": \"nearest\", \"ramp\": false"},
        {"--interp cubic", "\"interpolation\": \"cubic\", \"ramp\": false"},
        {"--interp sinc --ramp --rate 22050",
         "\"rate\": 22050, \"amplification\": 128, \"interpolation\": \"sinc\", \"ramp\": true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Outcome r = zkplay("", std::string("--info --json ") + c.options + " " + kDemo);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("\"settings\": {"), std::string::npos) << r.out;
        // Matched as one piece, so the order and spacing of the keys count; the last case also
        // expects amplification 128, which its options do not set.
        EXPECT_NE(r.out.find(c.echo), std::string::npos) << r.out;
    }
}
