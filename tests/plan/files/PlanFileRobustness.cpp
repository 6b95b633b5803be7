// Damaged plan and device files: every truncation and many seeded byte flips of generated
// files must load or raise the format's error (never crash, hang or read outside their
// bytes), and must leave the user's default options as they were. Built into the plan tests
// and again into a sanitizer-instrumented program.
#include "PlanFileFixture.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <random>

#ifndef PLAN_FILE_ROBUSTNESS_SUITE
#define PLAN_FILE_ROBUSTNESS_SUITE PlanFileRobustness
#endif

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

constexpr int FlipRounds = 1500;

struct PLAN_FILE_ROBUSTNESS_SUITE : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QString userFlags;
    int failures = 0;

    void SetUp() override
    {
        setAllDefaultFlags(cad, true);
        cad.DefaultDoorOptions.UseOptions = false;
        cad.SetPreviewLoadingMode(true);
        userFlags = defaultFlags(cad);
    }

    static QByteArray generated(bool device)
    {
        TZokCad source(&platform::canvas::ConverterScreenDensity());
        fillPlan(source, 8);
        addBasicShapes(source, 20, 0);
        addAnnotationShapes(source, 20, 0);
        addGroupShapes(source, 40, 0);
        addNoteShapes(source, 20, 0);
        addWallShapes(source, 20, 0);
        return device ? deviceBytes(source) : planFileBytes(source);
    }

    // Loads the bytes through the library's entry; only the project's errors may leave it.
    void loadOne(const QByteArray &bytes, const char *what, qsizetype detail)
    {
        TMemoryStream stream(bytes);
        try {
            cad.LoadFromStream(stream);
        } catch (const platform::rtl::Exception &) {
        }
        if (defaultFlags(cad) != userFlags && failures++ < 5)
            ADD_FAILURE() << what << " " << detail << " left the default options changed";
        if (cad.FShapeReadDepth != 0 && failures++ < 5)
            ADD_FAILURE() << what << " " << detail << " left a shape nesting level open";
    }

    void truncations(bool device)
    {
        const QByteArray bytes = generated(device);
        for (qsizetype n = 0; n <= bytes.size(); ++n)
            loadOne(bytes.left(n), "truncation", n);
    }

    void flips(bool device, unsigned seed)
    {
        const QByteArray bytes = generated(device);
        std::mt19937 random(seed);
        std::uniform_int_distribution<qsizetype> at(0, bytes.size() - 1);
        std::uniform_int_distribution<int> count(1, 4);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int round = 0; round < FlipRounds; ++round) {
            QByteArray damaged = bytes;
            for (int k = count(random); k > 0; --k)
                damaged[at(random)] = char(byte(random));
            loadOne(damaged, "flip round", round);
        }
    }
};

TEST_F(PLAN_FILE_ROBUSTNESS_SUITE, PlanFileTruncations)
{
    truncations(false);
}

TEST_F(PLAN_FILE_ROBUSTNESS_SUITE, PlanFileByteFlips)
{
    flips(false, 51);
}

TEST_F(PLAN_FILE_ROBUSTNESS_SUITE, DeviceFileTruncations)
{
    truncations(true);
}

TEST_F(PLAN_FILE_ROBUSTNESS_SUITE, DeviceFileByteFlips)
{
    flips(true, 1979);
}

} // namespace
