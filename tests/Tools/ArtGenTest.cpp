// The artwork generator: every image at its fixed size, byte-identical runs, overlays that sit
// on their backgrounds without seams, knobs that only show their pointer when turned, and
// plain grounds wherever the editor draws its own controls and captions. The expected sizes
// and pairings are written out here, independently of the generator's manifest.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "TestHelpers.h"
#include "UI/Pages/PageLayout.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
namespace L = orvLAB::ui::layout;

// One row per file the generator must write. The size test checks every field, while the two-run
// test walks the same table just for the names, so a new image needs a row here to be covered by
// either.
struct Size
{
    const char* name;
    int w, h;
    bool opaque; // page backgrounds fill every pixel
};

// clang-format off
const Size sizes[] = {
    { "orvLAB_logo.png", 189, 64, false }, { "ORVVIX_ICON.png", 1024, 1024, false },
    { "QEN_ICON_AMP_OFF.png", 96, 48, false }, { "QEN_ICON_AMP_ON.png", 96, 48, false },
    { "QEN_ICON_CAB_OFF.png", 72, 48, false }, { "QEN_ICON_CAB_ON.png", 72, 48, false },
    { "QEN_ICON_PED_OFF.png", 72, 48, false }, { "QEN_ICON_PED_ON.png", 72, 48, false },
    { "QEN_ICON_SFX_OFF.png", 96, 48, false }, { "QEN_ICON_SFX_ON.png", 96, 48, false },
    { "TUNER_ICON.png", 60, 60, false }, { "VIX_CH1_Icon.png", 120, 60, false }, { "VIX_CH2_Icon.png", 120, 60, false },
    { "CAB_BG.png", 1488, 864, true }, { "CAB_EQLED_ON.png", 168, 144, false }, { "CAB_BRISKLED_ON.png", 168, 144, false },
    { "VIX_CAB_GRID.png", 1488, 864, false }, { "VIX_CAB_SLIDER_BLACK.png", 144, 144, false },
    { "VIX_CAB_SLIDER_GREEN.png", 144, 144, false }, { "VIX_CAB_SLIDER_RED.png", 144, 144, false },
    { "VIX_AMP_RARU_BG.png", 1984, 1152, true }, { "VIX_AMP_RARU_KNOB.png", 72, 72, false },
    { "VIX_AMP_RARU_LED.png", 72, 72, false }, { "VIX_AMP_RARU_SWITCH.png", 168, 108, false },
    { "VIX_AMP_ZAVO_BG.png", 1488, 864, true }, { "VIX_AMP_ZAVO_KNOB.png", 72, 72, false },
    { "VIX_AMP_ZAVO_SWITCH.png", 108, 192, false },
    { "VIX_ELE_KNOB.png", 120, 120, false }, { "VIX_ELE_LED.png", 96, 96, false }, { "VIX_ELE_TOGGLE.png", 72, 72, false },
    { "VIX_MORSO_KNOB.png", 120, 120, false }, { "VIX_MORSO_LED.png", 120, 120, false },
    { "VIX_MORSO_SWITCH.png", 72, 72, false }, { "VIX_MORSO_TOGGLE.png", 72, 72, false },
    { "VIX_PEDALS_BG.png", 1488, 864, true },
    { "VIX_SNAP_KNOB.png", 120, 120, false }, { "VIX_SNAP_LED.png", 96, 96, false }, { "VIX_SNAP_TOGGLE.png", 72, 72, false },
    { "QEN_RACK_BG.png", 1488, 864, true }, { "QEN_RACK_DLY_KNOB.png", 96, 96, false },
    { "LED_RACK_CHO_SWITCH_ON.png", 96, 96, false }, { "VIX_DLY_CHO.png", 48, 96, false }, { "VIX_DLY_MS.png", 48, 96, false },
    { "VIX_DLY_SYNC.png", 120, 120, false }, { "VIX_RACK_BG.png", 1488, 864, true }, { "VIX_RACK_CHO_KNOB.png", 96, 96, false },
    { "VIX_RACK_CHO_LED_OFF.png", 96, 96, false }, { "VIX_RACK_CHO_LED_ON.png", 96, 96, false },
    { "VIX_RACK_DLY_KNOB.png", 96, 96, false }, { "VIX_RACK_DLY_SWITCH_ON.png", 96, 96, false },
    { "VIX_RACK_REV_KNOB.png", 96, 96, false }, { "VIX_RACK_REV_SWITCH_ON.png", 144, 168, false },
    { "QEN_Z0_BG.png", 1488, 1080, true },
};

// Pairs an image with the background it is drawn over. The rectangle is in units of the 992 x 576
// page, not in pixels of either image: the backgrounds listed below are 1.5 or 2 times as large as
// the page.
struct Overlay
{
    const char* image;
    const char* background;
    L::Rect rect; // page coordinates, where the page draws the image
};

// Two rows may share a rectangle, as the two chorus lamp images do; each is then tested alone
// against the bare background. Every name used here also has a row in the size table.
const Overlay overlays[] = {
    { "VIX_SNAP_LED.png", "VIX_PEDALS_BG.png", L::pedals::snapLed },
    { "VIX_ELE_LED.png", "VIX_PEDALS_BG.png", L::pedals::eleganteLed },
    { "VIX_MORSO_LED.png", "VIX_PEDALS_BG.png", L::pedals::morsoLed },
    { "VIX_SNAP_TOGGLE.png", "VIX_PEDALS_BG.png", L::pedals::snapOnSwitch },
    { "VIX_ELE_TOGGLE.png", "VIX_PEDALS_BG.png", L::pedals::eleganteOnSwitch },
    { "VIX_MORSO_TOGGLE.png", "VIX_PEDALS_BG.png", L::pedals::morsoOnSwitch },
    { "VIX_MORSO_SWITCH.png", "VIX_PEDALS_BG.png", L::pedals::morsoTypeSwitch },
    { "VIX_RACK_DLY_SWITCH_ON.png", "VIX_RACK_BG.png", L::rack::delayPowerSwitch },
    { "VIX_DLY_SYNC.png", "VIX_RACK_BG.png", L::rack::delaySyncSwitch },
    { "VIX_DLY_CHO.png", "VIX_RACK_BG.png", L::rack::delayModTypeSwitch },
    { "VIX_DLY_MS.png", "VIX_RACK_BG.png", L::rack::delayStereoSwitch },
    { "VIX_RACK_REV_SWITCH_ON.png", "VIX_RACK_BG.png", L::rack::reverbPowerSwitch },
    { "LED_RACK_CHO_SWITCH_ON.png", "VIX_RACK_BG.png", L::rack::chorusPowerSwitch },
    { "VIX_RACK_CHO_LED_OFF.png", "VIX_RACK_BG.png", L::rack::chorusPrePostButton },
    { "VIX_RACK_CHO_LED_ON.png", "VIX_RACK_BG.png", L::rack::chorusPrePostButton },
    { "CAB_EQLED_ON.png", "CAB_BG.png", L::cab::eqSwitch },
    { "CAB_BRISKLED_ON.png", "CAB_BG.png", L::cab::unmudSwitch },
    { "VIX_AMP_ZAVO_SWITCH.png", "VIX_AMP_ZAVO_BG.png", L::amp::cleanPowerSwitch },
    { "VIX_AMP_RARU_SWITCH.png", "VIX_AMP_RARU_BG.png", L::amp::crunchPowerSwitch },
};

// Each of these must be square, with its pointer drawn at twelve o'clock, because the knob test
// takes the image centre as the axis of rotation.
const char* const knobs[] = { "VIX_SNAP_KNOB.png", "VIX_ELE_KNOB.png", "VIX_MORSO_KNOB.png", "VIX_RACK_DLY_KNOB.png",
                              "QEN_RACK_DLY_KNOB.png", "VIX_RACK_REV_KNOB.png", "VIX_RACK_CHO_KNOB.png",
                              "VIX_AMP_ZAVO_KNOB.png", "VIX_AMP_RARU_KNOB.png" };
// clang-format on

//==============================================================================
bool runArtgen (const juce::File& dir)
{
    // Returns true only if the generator started, ended in time and exited with 0. A failed start
    // records nothing here, so callers have to test the result or look for the folder.
    juce::ChildProcess p;
    if (! p.start (juce::StringArray { ORV_ARTGEN_PATH, dir.getFullPathName() }, juce::ChildProcess::wantStdErr))
        return false;
    // Reading comes before waiting: a child that fills the pipe would block until somebody reads
    // it, and the wait below would then run into its limit.
    const auto err = p.readAllProcessOutput();
    // The exit code is asked for only once the process is known to have finished, thanks to the
    // short circuit.
    if (! p.waitForProcessToFinish (120000) || p.getExitCode() != 0)
    {
        ADD_FAILURE() << "artgen failed: " << err;
        return false;
    }
    return true;
}

// One run of the current artgen build, shared by the test processes: each process renders into
// a folder of its own and renames it into place; a process that finds the folder uses it.
const juce::File& artFolder()
{
    // The static makes this happen once per process, on the first call; later calls return a
    // reference to the same path, which stays valid until the process ends.
    static const juce::File folder = []
    {
        const juce::File binary (ORV_ARTGEN_PATH);
        // Size and modification time of the binary name the folder, so a rebuilt generator gets a
        // new folder and pictures from the previous build are not tested by mistake. A size of
        // 4096, for example, gives the part "1000".
        const auto key = juce::String::toHexString (binary.getSize()) + "-"
                         + juce::String::toHexString (binary.getLastModificationTime().toMilliseconds());
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto cache = temp.getChildFile ("orvvix-artgen-" + key);
        // A folder under this name was renamed into place after a successful run, so its presence
        // alone means the set is complete.
        if (! cache.isDirectory())
        {
            // Folders of earlier builds are of no further use once they are an hour old.
            for (const auto& old : temp.findChildFiles (juce::File::findDirectories, false, "orvvix-artgen-*"))
                if (old != cache && old.getLastModificationTime() < juce::Time::getCurrentTime() - juce::RelativeTime::hours (1))
                    old.deleteRecursively();

            // If two processes render at once, the first rename wins. The second fails because its
            // target is then a folder with files in it; that process drops its own copy and uses
            // the winner's. Rendering straight into the shared folder would let others read
            // half-written images.
            const auto work = testutil::makeUniqueTempFolder ("orvvix-artgen-run");
            if (runArtgen (work) && std::rename (work.getFullPathName().toRawUTF8(), cache.getFullPathName().toRawUTF8()) != 0)
                work.deleteRecursively();
        }
        // The path is returned even when the run failed and no such folder exists. Tests notice by
        // asserting that it is a directory or that an image loaded from it is valid.
        return cache;
    }();
    return folder;
}

juce::Image load (const juce::String& name)
{
    // Decoded images are kept by name, since several tests and many table rows ask for the same
    // backgrounds. The returned juce::Image shares its pixels with the cached one, so callers must
    // only read it.
    static std::map<juce::String, juce::Image> cache;
    auto& img = cache[name];
    // Indexing the map has already inserted an invalid image for a new name. If loading fails it
    // stays invalid, the caller gets it as such, and the next call tries again.
    if (! img.isValid())
        img = juce::ImageFileFormat::loadFrom (artFolder().getChildFile (name));
    return img;
}

int channelDiff (juce::Colour a, juce::Colour b)
{
    // The largest single channel difference, from 0 to 255, alpha included. (10, 20, 30) against
    // (12, 50, 30) at equal alpha gives 30, not the sum 32, so thresholds read as levels of one
    // channel.
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

// The page as the editor paints it: the background stretched over 992 x 576, optionally with
// one image stretched into its rectangle on top.
juce::Image pageView (const juce::Image& background, const juce::Image* top = nullptr, L::Rect rect = {})
{
    // Starts fully transparent. The background is drawn in the same way with or without an image
    // on top, so two views of one background can be compared pixel by pixel and differ only
    // through that image.
    juce::Image page (juce::Image::ARGB, L::pageArea.w, L::pageArea.h, true);
    juce::Graphics g (page);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Stretches to the page whatever the art's resolution: a 1488 x 864 background shrinks by 1.5,
    // a 1984 x 1152 one by 2.
    g.drawImage (background, page.getBounds().toFloat());
    if (top != nullptr)
        g.drawImage (*top, juce::Rectangle<float> ((float) rect.x, (float) rect.y, (float) rect.w, (float) rect.h));
    return page;
}

//==============================================================================
TEST (ArtGen, WritesEveryImageAtItsSizeAndNothingElse)
{
    ASSERT_TRUE (artFolder().isDirectory());
    const auto files = artFolder().findChildFiles (juce::File::findFiles, false, "*");
    // Together with the loads below this proves the exact set: an extra file raises the count, and
    // a missing one fails to load even if another file makes up the number.
    EXPECT_EQ (files.size(), (int) std::size (sizes));

    for (const auto& s : sizes)
    {
        SCOPED_TRACE (s.name);
        const auto img = load (s.name);
        ASSERT_TRUE (img.isValid());
        EXPECT_EQ (img.getWidth(), s.w);
        EXPECT_EQ (img.getHeight(), s.h);
        // An image decoded without an alpha channel cannot have holes, so the pixel scan is needed
        // only when there is one.
        if (s.opaque && img.hasAlphaChannel())
        {
            juce::Image::BitmapData bd (img, juce::Image::BitmapData::readOnly);
            int holes = 0;
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x)
                    holes += bd.getPixelColour (x, y).getAlpha() != 255;
            EXPECT_EQ (holes, 0) << "a page background must cover the whole page";
        }
    }
}

TEST (ArtGen, TwoRunsWriteIdenticalBytes)
{
    ASSERT_TRUE (artFolder().isDirectory());
    // A failing ASSERT returns from the test at once; the destructor removes the second folder on
    // that path too.
    struct ScopedFolder
    {
        juce::File dir = testutil::makeUniqueTempFolder ("orvvix-artgen-second");
        ~ScopedFolder() { dir.deleteRecursively(); }
    } second;
    const auto& dir = second.dir;
    ASSERT_TRUE (runArtgen (dir));

    for (const auto& s : sizes)
    {
        // The encoded files are compared, not the decoded pixels. The first set may come from an
        // earlier process, so a time stamp or random value written into a file would show up as
        // well.
        juce::MemoryBlock a, b;
        ASSERT_TRUE (artFolder().getChildFile (s.name).loadFileAsData (a)) << s.name;
        ASSERT_TRUE (dir.getChildFile (s.name).loadFileAsData (b)) << s.name;
        EXPECT_TRUE (a == b) << s.name << " differs between two runs";
    }
}

// A lit, pressed or switched image is drawn whole over its control's rectangle. It must change
// the look there, and fade out before the rectangle's edge, so that it leaves no seam.
TEST (ArtGen, OverlaysChangeOnlyTheirControlAndLeaveNoSeam)
{
    for (const auto& o : overlays)
    {
        SCOPED_TRACE (o.image);
        const auto ov = load (o.image);
        const auto bg = load (o.background);
        ASSERT_TRUE (ov.isValid() && bg.isValid());
        // Without an alpha channel the image would cover its whole rectangle and could not fade
        // out towards the edge.
        ASSERT_TRUE (ov.hasAlphaChannel());

        // The outermost two pixels of the image are fully transparent.
        juce::Image::BitmapData od (ov, juce::Image::BitmapData::readOnly);
        // Counted in the image's own pixels, before any scaling. For a width of 72 the columns 0,
        // 1, 70 and 71 must be empty, and the rows likewise.
        int edgeInk = 0;
        for (int y = 0; y < ov.getHeight(); ++y)
            for (int x = 0; x < ov.getWidth(); ++x)
                if (x < 2 || y < 2 || x >= ov.getWidth() - 2 || y >= ov.getHeight() - 2)
                    edgeInk += od.getPixelColour (x, y).getAlpha() != 0;
        EXPECT_EQ (edgeInk, 0) << "the image reaches its rectangle's edge";

        // Drawn as the page draws it: a visible change inside the rectangle, none outside or
        // along its border.
        const auto plain = pageView (bg);
        // Both views use the same background and the same resampling, so any difference between
        // them comes from the overlay.
        const auto lit = pageView (bg, &ov, o.rect);
        juce::Image::BitmapData pd (plain, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData ld (lit, juce::Image::BitmapData::readOnly);
        int changed = 0, seam = 0, outside = 0;
        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
            {
                const int d = channelDiff (pd.getPixelColour (x, y), ld.getPixelColour (x, y));
                // Right and bottom are exclusive: a rectangle at x = 10 with a width of 48 covers
                // columns 10 to 57.
                const bool inside = x >= o.rect.x && y >= o.rect.y && x < o.rect.right() && y < o.rect.bottom();
                // The ring of page pixels one wide just inside the rectangle, where a cut-off glow
                // would show as a line.
                const bool border = inside && (x == o.rect.x || y == o.rect.y || x == o.rect.right() - 1 || y == o.rect.bottom() - 1);
                // The three counters use different limits. A border pixel off by 3 levels counts
                // as seam but not as change, and outside the rectangle even a single level counts,
                // because nothing may be painted there.
                changed += inside && d > 24;
                seam += border && d > 2;
                outside += ! inside && d != 0;
            }
        EXPECT_GE (changed, 20) << "the image does not change its control's look";
        EXPECT_EQ (seam, 0);
        EXPECT_EQ (outside, 0);
    }
}

// The two chorus position images light different lamps: one of them is always drawn.
TEST (ArtGen, ChorusPositionImagesDiffer)
{
    const auto a = load ("VIX_RACK_CHO_LED_OFF.png"), b = load ("VIX_RACK_CHO_LED_ON.png");
    ASSERT_TRUE (a.isValid() && b.isValid());
    juce::Image::BitmapData ad (a, juce::Image::BitmapData::readOnly), bd (b, juce::Image::BitmapData::readOnly);
    // Both images have the same size in the table above, so one pair of loops serves both. More
    // than 40 of the 9216 pixels must differ by over 24 levels, which keeps faint shading
    // differences from passing as a different lamp.
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += channelDiff (ad.getPixelColour (x, y), bd.getPixelColour (x, y)) > 24;
    EXPECT_GT (differing, 40);
}

// A knob image is rotated at paint time: outside the pointer it must be radially symmetric,
// the pointer must point straight up, and nothing may lie outside the inscribed circle.
TEST (ArtGen, KnobsAreRadialWithThePointerUp)
{
    for (auto* name : knobs)
    {
        SCOPED_TRACE (name);
        const auto img = load (name);
        ASSERT_TRUE (img.isValid());
        ASSERT_EQ (img.getWidth(), img.getHeight());
        const int n = img.getWidth();
        // Pixel centres lie at x + 0.5. With n = 96 the centre is 48, and the first and last
        // columns are both 47.5 away from it, so mirroring maps pixels onto pixels exactly.
        const float c = (float) n * 0.5f;
        juce::Image::BitmapData bd (img, juce::Image::BitmapData::readOnly);

        // Half a pixel of slack is left for the smoothed rim. With n = 96 the limit is 48.5: the
        // corner pixel, about 67.2 from the centre, is checked, while the pixel in the middle of
        // the left edge, at 47.5, is not.
        int outsideInk = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (std::hypot ((float) x + 0.5f - c, (float) y + 0.5f - c) > c + 0.5f)
                    outsideInk += bd.getPixelColour (x, y).getAlpha() != 0;
        EXPECT_EQ (outsideInk, 0) << "ink outside the inscribed circle";

        // Exact pixel symmetries of a radial image: the mirror about the vertical axis (the pointer
        // is vertical), and the quarter turn, which moves the pointer from the top to the right.
        auto angleOf = [c] (int x, int y)
        {
            // The arguments are swapped and y is negated so that the angle grows clockwise from
            // the top: 0 up, a quarter turn to the right, half a turn at the bottom.
            float a = std::atan2 ((float) x + 0.5f - c, c - ((float) y + 0.5f)); // 0 at twelve o'clock
            return a < 0 ? a + 2.0f * L::pi : a;
        };
        // The remainder takes the short way round the circle. An angle of 6.2 lies 0.08 before
        // twelve o'clock and so counts as inside the top sector, although a plain subtraction
        // would give 6.2.
        auto inSector = [] (float a, float centre, float halfWidth) { return std::abs (std::remainder (a - centre, 2.0f * L::pi)) < halfWidth; };
        // Sums and pixel counts are kept per region, so that the limits below apply to the mean
        // difference and do not depend on the knob's size.
        double mirror = 0, top = 0, bottom = 0, rest = 0;
        int nMirror = 0, nTop = 0, nBottom = 0, nRest = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const auto p = bd.getPixelColour (x, y);
                // Runs over the whole image, before the ring is selected. Each pair is met twice,
                // which leaves the mean unchanged.
                mirror += channelDiff (p, bd.getPixelColour (n - 1 - x, y));
                ++nMirror;
                const float r = std::hypot ((float) x + 0.5f - c, (float) y + 0.5f - c);
                // Only a ring is used for the quarter turn: from 14.4 to 45.6 pixels when n = 96.
                // Near the hub the sectors are too narrow to mean much, and the rim is smoothed.
                if (r < c * 0.3f || r > c * 0.95f)
                    continue;
                // The pixel at the top is compared with the one on the left, and the pixel on the
                // right with the one at the top. The pointer therefore shows up in two places, at
                // twelve and at three o'clock.
                const int d = channelDiff (p, bd.getPixelColour (y, n - 1 - x)); // this pixel after a quarter turn
                const float a = angleOf (x, y);
                if (inSector (a, 0.0f, 0.35f)) { top += d; ++nTop; }
                else if (inSector (a, L::pi, 0.35f)) { bottom += d; ++nBottom; }
                // A separate test, not an else branch: the bottom sector counts towards the rest
                // as well. The top and right sectors are left out because the pointer takes part
                // in both comparisons, with a wider margin to keep its soft edges out.
                if (! inSector (a, 0.0f, 0.55f) && ! inSector (a, 0.5f * L::pi, 0.55f)) { rest += d; ++nRest; }
            }
        EXPECT_LT (mirror / nMirror, 1.0) << "not symmetric about the vertical axis";
        EXPECT_LT (rest / nRest, 1.5) << "shading that turns with the knob";
        EXPECT_LT (bottom / nBottom, 1.5) << "something at six o'clock";
        // The pointer must stand out both absolutely and against the knob's own unevenness. A rest
        // mean of 0.5 leaves the limit at 3, while 1.2 raises it to 4.8.
        EXPECT_GT (top / nTop, juce::jmax (3.0, 4.0 * rest / nRest)) << "no pointer at twelve o'clock";

        // A turned copy matches the original outside both pointers (loosely: resampling).
        juce::Image turned (juce::Image::ARGB, n, n, true);
        {
            // The inner scope ends the Graphics before the pixels of the turned copy are read.
            juce::Graphics g (turned);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            // With y pointing down, a positive angle turns clockwise, so the copy's pointer lies
            // at 1.9 radians, about 109 degrees from the top. Unlike the quarter turn this angle
            // does not map pixels onto pixels, so it also catches shading that repeats every 90
            // degrees.
            g.drawImageTransformed (img, juce::AffineTransform::rotation (1.9f, c, c));
        }
        juce::Image::BitmapData td (turned, juce::Image::BitmapData::readOnly);
        double diff = 0;
        int samples = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const float dx = (float) x + 0.5f - c, dy = (float) y + 0.5f - c;
                const float r = std::hypot (dx, dy);
                // The outer two pixels are skipped, where resampling changes the smoothed rim.
                if (r > c - 2.0f)
                    continue;
                float angle = std::atan2 (dx, -dy);
                auto nearPointer = [&] (float a) { return std::abs (std::remainder (angle - a, 2.0f * L::pi)) < 0.6f; };
                // Leaves out the original's pointer at 0 and the copy's at 1.9. Within 3 pixels of
                // the centre the angle says little, so those pixels are compared whatever their
                // direction.
                if (r > 3.0f && (nearPointer (0.0f) || nearPointer (1.9f)))
                    continue;
                diff += channelDiff (bd.getPixelColour (x, y), td.getPixelColour (x, y));
                ++samples;
            }
        EXPECT_LT (diff / samples, 4.0);
    }
}

// The editor draws its own controls and captions over these areas: the art leaves them plain,
// dark under white captions and light under the EQ's dark captions.
TEST (ArtGen, CodeDrawnAreasArePlain)
{
    // The rectangle is in layout units and the scale gives image pixels per unit, so areas on
    // backgrounds of different resolution go through the same measuring loop.
    struct Area
    {
        const char* background;
        float scale;
        L::Rect rect;
        bool dark;
    };
    std::vector<Area> areas;
    namespace C = L::cab;
    for (auto r : { C::selector1, C::randoButton, C::selector2, C::cab1VolKnob, C::cab1PowerButton, C::cab1PhaseButton,
                    C::cab1DelayKnob, C::cab2VolKnob, C::cab2PowerButton, C::cab2PhaseButton, C::cab2DelayKnob,
                    C::blendBar, C::blendReadout, C::roomBar, C::roomCaption, C::knobCaptionFor (C::cab1VolKnob),
                    C::knobCaptionFor (C::cab2DelayKnob) })
        areas.push_back ({ "CAB_BG.png", L::artScale, r, true });
    for (int b = 0; b < C::eqBandCount; ++b)
    {
        // The caption's rectangle is relative to the EQ card, so the card's origin is added.
        // Trimming 24 units from both sides leaves 32 of a caption 80 wide; moving the top down by
        // 2 while shortening by 2 keeps the bottom edge in place.
        auto r = C::eqCaptionFor (b);
        r.x += C::eqCard.x + 24; // the caption's text sits in its middle; the fader track passes above it
        r.w -= 48;
        r.y += C::eqCard.y + 2;
        r.h -= 2;
        areas.push_back ({ "CAB_BG.png", L::artScale, r, false });
    }
    // Both amp pages share one set of rectangles but not one resolution, so each background
    // travels with its own scale.
    for (auto bg : { std::pair { "VIX_AMP_ZAVO_BG.png", L::artScale }, std::pair { "VIX_AMP_RARU_BG.png", L::crunchArtScale } })
        for (auto r : { L::amp::advancedButton, L::amp::channelButton, L::Rect { L::amp::advancedCardX, 516, 420, 40 } })
            areas.push_back ({ bg.first, bg.second, r, true });
    namespace E = L::editor;
    for (auto r : { E::inputMeter, E::outputMeter, E::inputKnob, E::gateKnob, E::outputKnob, E::inputCaption, E::presetBar,
                    E::infoButton, E::tunerButton, E::monoStereoButton, E::pedalsTab, E::ampsTab, E::cabsTab, E::sfxTab })
        areas.push_back ({ "QEN_Z0_BG.png", L::artScale, r, true });

    for (const auto& a : areas)
    {
        SCOPED_TRACE (juce::String (a.background) + " at " + juce::String (a.rect.x) + "," + juce::String (a.rect.y));
        const auto img = load (a.background);
        ASSERT_TRUE (img.isValid());
        juce::Image::BitmapData bd (img, juce::Image::BitmapData::readOnly);
        double sum = 0, sumSq = 0;
        int n = 0;
        // Layout units become pixels here, with the end excluded: at a scale of 1.5, y = 10 and a
        // height of 20 give rows 15 to 44. An area must cover at least one pixel, since the sums
        // are divided by the count.
        for (int y = (int) (a.rect.y * a.scale); y < (int) (a.rect.bottom() * a.scale); ++y)
            for (int x = (int) (a.rect.x * a.scale); x < (int) (a.rect.right() * a.scale); ++x)
            {
                const auto p = bd.getPixelColour (x, y);
                // The Rec. 709 luminance weights add up to 1, so the result stays between 0 and
                // 255 like the channels. They are applied to the stored values as they are,
                // without undoing gamma.
                const double lum = 0.2126 * p.getRed() + 0.7152 * p.getGreen() + 0.0722 * p.getBlue();
                sum += lum;
                sumSq += lum * lum;
                ++n;
            }
        // The variance is the mean of the squares minus the square of the mean. On a flat area
        // rounding can push it just below zero, and the square root would then be NaN, hence the
        // clamp.
        const double mean = sum / n, sd = std::sqrt (juce::jmax (0.0, sumSq / n - mean * mean));
        if (a.dark)
            EXPECT_LT (mean, 60.0);
        else
            EXPECT_GT (mean, 160.0);
        // The mean alone would accept a pattern. An area half at 20 and half at 50 has a mean of
        // 35, dark enough, but a deviation of 15 and fails; half at 20 and half at 40 gives 10 and
        // passes.
        EXPECT_LT (sd, 12.0) << "detail under a code-drawn control";
    }
}
} // namespace
