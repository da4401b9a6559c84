/*
 * Tests the polyline text codec. EncodePolyline is checked against a published vector and an
 * independent reference encoder, over random and extreme points, and each result is decoded back.
 * DecodePolyline is fed truncated, malformed and over-long text; a refused decode still keeps the
 * complete vertices read before the fault. The remaining tests cover ties rounded to even at
 * precision 0, empty input, NaN and infinite coordinates, and the marked text form built on
 * precision 6.
 */
#include "ReferencePolyline.h"
#include "uqvNativeShape_linemath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr double EncodeNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double EncodeInf = std::numeric_limits<double>::infinity();

// Builds a TQVPointLines with one TQVPointLine per point, passing latitude then longitude, so the
// point-line overload of EncodePolyline can be checked against the span overload.
TQVPointLines EncodeLine(const std::vector<TLatLng>& pts)
{
    TQVPointLines line;
    for (const TLatLng& p : pts)
        line.push_back(std::make_unique<TQVPointLine>(p.Lat, p.Lng));
    return line;
}

// A text held in a buffer of exactly its length, so that a read past its end
// is caught by AddressSanitizer (a QString keeps a terminating zero).
struct ExactText {
    // At least one element is allocated so an empty text still has a real buffer.
    std::unique_ptr<char16_t[]> data;
    qsizetype size;
    explicit ExactText(QStringView text)
        : data(new char16_t[size_t(std::max<qsizetype>(text.size(), 1))])
        , size(text.size())
    {
        std::copy(text.utf16(), text.utf16() + text.size(), data.get());
    }
    QStringView view() const { return QStringView(data.get(), size); }
};

// A TLatLng brace initialiser takes longitude first. The precision-6 test reads 43.252 back as the
// Lat of the third point.
const std::vector<TLatLng> kPublished { { -120.2, 38.5 }, { -120.95, 40.7 }, { -126.453, 43.252 } };
const QString kPublishedText = QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
} // namespace

TEST(EncodedPolyline, PublishedVectorAtPrecision5)
{
    // The span overload at precision 5 and the point-line overload at DefaultEncodePrecision must
    // both give the published text for these points.
    EXPECT_EQ(EncodePolyline(std::span<const TLatLng>(kPublished), 5), kPublishedText);
    EXPECT_EQ(EncodePolyline(EncodeLine(kPublished), DefaultEncodePrecision), kPublishedText);
    std::vector<TLatLng> decoded;
    ASSERT_TRUE(DecodePolyline(kPublishedText, 5, decoded));
    ASSERT_EQ(decoded.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(decoded[i].Lat, kPublished[i].Lat);
        EXPECT_DOUBLE_EQ(decoded[i].Lng, kPublished[i].Lng);
    }
}

TEST(EncodedPolyline, MatchesIndependentEncoderAtPrecision5And6)
{
    // The fixed seed makes every run see the same walk and jumps.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lat(-89.9, 89.9), lng(-179.9, 179.9), step(-0.01, 0.01);
    std::vector<TLatLng> walk { { 12.345678, -45.678901 } };
    // Each vertex moves at most 0.01 degrees from the one before, so the deltas are short. The
    // jumps below give deltas across the whole globe.
    for (int i = 0; i < 500; ++i)
        walk.push_back({ walk.back().Lng + step(rng), walk.back().Lat + step(rng) });
    std::vector<TLatLng> jumps;
    for (int i = 0; i < 500; ++i)
        jumps.push_back({ lng(rng), lat(rng) });
    // Deltas across the whole range: the longest values of the format.
    const std::vector<TLatLng> extremes { { 180, 90 }, { -180, -90 }, { 180, 90 }, { 0, 0 } };

    struct Case {
        const char* name;
        const std::vector<TLatLng>* pts;
        int precision;
    };
    // The published points also run at precision 6, where the published text does not apply, so
    // only the reference encoder is compared.
    const Case cases[] = {
        { "published points", &kPublished, 6 },
        { "random walk", &walk, 5 },
        { "random walk", &walk, 6 },
        { "random jumps", &jumps, 5 },
        { "random jumps", &jumps, 6 },
        { "range extremes", &extremes, 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at precision " + std::to_string(c.precision));
        const QString text = EncodePolyline(std::span<const TLatLng>(*c.pts), uint8_t(c.precision));
        EXPECT_EQ(text, QString::fromLatin1(ReferenceEncodePolyline(*c.pts, c.precision)));
        std::vector<TLatLng> decoded;
        ASSERT_TRUE(DecodePolyline(text, uint8_t(c.precision), decoded));
        ASSERT_EQ(decoded.size(), c.pts->size());
        // Allows half a unit of the precision plus 1e-12 for floating point. At precision 5 this
        // is 0.5 / 1e5 = 5e-6 degrees.
        const double half = 0.5 / std::pow(10.0, c.precision) + 1e-12;
        for (size_t i = 0; i < decoded.size(); ++i) {
            ASSERT_NEAR(decoded[i].Lat, (*c.pts)[i].Lat, half) << i;
            ASSERT_NEAR(decoded[i].Lng, (*c.pts)[i].Lng, half) << i;
        }
    }
}

TEST(EncodedPolyline, PublishedPointsAtPrecision6RoundTripExactly)
{
    const QString text = EncodePolyline(std::span<const TLatLng>(kPublished), 6);
    std::vector<TLatLng> decoded;
    ASSERT_TRUE(DecodePolyline(text, 6, decoded));
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_DOUBLE_EQ(decoded[2].Lat, 43.252);
    EXPECT_DOUBLE_EQ(decoded[2].Lng, -126.453);
}

TEST(EncodedPolyline, EveryTruncationKeepsCompletePairsOnly)
{
    // Pair boundaries of the published text: after "_p~iF~ps|U" (10),
    // "_ulLnnqC" (18) and "_mqNvxq`@" (27).
    for (qsizetype len = 0; len <= kPublishedText.size(); ++len) {
        SCOPED_TRACE(len);
        // Each prefix is copied into an exact buffer, so a read past its end is caught.
        const ExactText cut(QStringView(kPublishedText).left(len));
        // The stale vertex shows that the decoder clears the output before reading.
        std::vector<TLatLng> decoded { { 1, 1 } };
        const bool whole = DecodePolyline(cut.view(), 5, decoded);
        // Counts the complete pairs in the prefix. For example, len 17 holds one pair and len 18
        // holds two.
        const size_t pairs = len >= 27 ? 3 : len >= 18 ? 2 : len >= 10 ? 1 : 0;
        // The result is true only when the cut ends exactly on a pair boundary, or the text is
        // empty. A partial pair makes it false but keeps the pairs before it.
        EXPECT_EQ(whole, len == 0 || len == 10 || len == 18 || len == 27);
        ASSERT_EQ(decoded.size(), pairs);
        if (pairs > 0) {
            EXPECT_DOUBLE_EQ(decoded[pairs - 1].Lat, kPublished[pairs - 1].Lat);
        }
    }
}

TEST(EncodedPolyline, MalformedTextStopsWithTheVerticesBeforeIt)
{
    struct Case {
        const char16_t* text;
        size_t vertices;
    };
    const Case cases[] = {
        { u"_p~iF~ps|U _ulLnnqC", 1 }, // a blank (below '?') after the first pair
        { u"_p~iF~ps|U\u007f", 1 }, // DEL, just above '~'
        { u"_p~iF~ps|U\u00e9A", 1 }, // a non-ASCII character
        { u"_p~iF", 0 }, // a latitude without its longitude
        { u"_p~iF~ps|", 0 }, // the longitude cut inside
        { u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~?", 0 }, // a value of 33 chunks
        { u">", 0 },
        { u"\u0000", 0 },
    };
    for (const Case& c : cases) {
        // With length -1 the NUL case would read up to its own zero and become empty, so a length
        // of 1 keeps the single NUL character.
        const QString text = QString::fromUtf16(c.text, c.text[0] == 0 ? 1 : -1);
        SCOPED_TRACE(text.toStdString());
        const ExactText exact(text);
        std::vector<TLatLng> decoded;
        // Every case is refused, and any vertices kept must still be finite numbers.
        EXPECT_FALSE(DecodePolyline(exact.view(), 5, decoded));
        EXPECT_EQ(decoded.size(), c.vertices);
        for (const TLatLng& p : decoded)
            EXPECT_TRUE(std::isfinite(p.Lat) && std::isfinite(p.Lng));
    }
}

TEST(EncodedPolyline, TwelveChunkValueIsReadThirteenIsRefused)
{
    // 11 continuation chunks of 31 and a last chunk: the widest value written.
    const QString twelve = QString(11, QChar(u'~')) + QChar(u'@') + QChar(u'?');
    std::vector<TLatLng> decoded;
    // The final '?' is a one-chunk zero longitude that completes the pair.
    EXPECT_TRUE(DecodePolyline(twelve, 6, decoded));
    EXPECT_EQ(decoded.size(), 1u);
    const QString thirteen = QString(12, QChar(u'~')) + QChar(u'@') + QChar(u'?');
    EXPECT_FALSE(DecodePolyline(thirteen, 6, decoded));
    // The refused decode also drops the vertex left by the call before.
    EXPECT_TRUE(decoded.empty());
}

TEST(EncodedPolyline, RoundsHalvesToEven)
{
    const double big = 2251799813685248.0; // 2^51: halves still exist up to 2^52
    const std::vector<TLatLng> halves { { -1.5, 2.5 }, { 0.5, -0.5 }, { 3.5, 1.5 }, { big + 1.5, big + 0.5 } };
    // At precision 0 a unit is one degree. Ties go to the even neighbour: -1.5 gives -2, 2.5 gives
    // 2, 0.5 and -0.5 give 0, 3.5 gives 4.
    const std::vector<TLatLng> rounded { { -2, 2 }, { 0, 0 }, { 4, 2 }, { big + 2, big } };
    std::vector<TLatLng> decoded;
    ASSERT_TRUE(DecodePolyline(EncodePolyline(std::span<const TLatLng>(halves), 0), 0, decoded));
    EXPECT_EQ(decoded, rounded);
}

TEST(EncodedPolyline, EmptyAndBadCoordinates)
{
    EXPECT_EQ(EncodePolyline(TQVPointLines {}, 5), QString());
    std::vector<TLatLng> decoded { { 3, 4 } };
    // Empty text succeeds with no vertices and clears what the output held.
    EXPECT_TRUE(DecodePolyline(QStringView(), 5, decoded));
    EXPECT_TRUE(decoded.empty());

    // Not a number counts as 0; infinities and absurd values stay within
    // +-2^53 scaled units, so the text decodes to finite numbers.
    const std::vector<TLatLng> bad { { EncodeNaN, EncodeNaN }, { 1000, -1000 }, { EncodeInf, -EncodeInf },
        { 1e300, -1e300 }, { 2, 1 } };
    // At precision 6 the limit of 2^53 units is 9007199254740992 × 1e-6 = 9007199254.740992
    // degrees. Both infinities and ±1e300 decode to that limit with their sign.
    const QString text = EncodePolyline(std::span<const TLatLng>(bad), 6);
    ASSERT_TRUE(DecodePolyline(text, 6, decoded));
    ASSERT_EQ(decoded.size(), bad.size());
    EXPECT_EQ(decoded[0].Lat, 0);
    EXPECT_EQ(decoded[0].Lng, 0);
    EXPECT_DOUBLE_EQ(decoded[1].Lat, -1000);
    EXPECT_DOUBLE_EQ(decoded[1].Lng, 1000);
    EXPECT_DOUBLE_EQ(decoded[2].Lat, -9007199254.740992);
    EXPECT_DOUBLE_EQ(decoded[2].Lng, 9007199254.740992);
    EXPECT_DOUBLE_EQ(decoded[3].Lat, -9007199254.740992);
    // The last vertex must still come back exactly after the clamped ones. So the deltas are taken
    // from the values as clamped, not as given.
    EXPECT_DOUBLE_EQ(decoded[4].Lat, 1);
    EXPECT_DOUBLE_EQ(decoded[4].Lng, 2);
}

TEST(EncodedPolyline, TextFormatValueCarriesTheMarkAndPrecision6)
{
    // A last vertex 0.000015 degrees from the one before survives at
    // precision 6 (at precision 5 it would merge into it).
    const auto line = EncodeLine({ { 2.35, 48.85 }, { 2.350015, 48.850015 } });
    const QString text = EncodedLatLngText(line);
    ASSERT_TRUE(IsEncodedLatLngText(text));
    // The text is one mark character followed by the precision-6 polyline of the same line.
    EXPECT_EQ(text.mid(1), EncodePolyline(line, 6));
    std::vector<TLatLng> decoded;
    ASSERT_TRUE(DecodeLatLngText(text, decoded));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_DOUBLE_EQ(decoded[1].Lat, 48.850015);
    EXPECT_DOUBLE_EQ(decoded[1].Lng, 2.350015);

    // An empty line still gets the mark, so "!" alone is recognised and decodes to nothing.
    EXPECT_EQ(EncodedLatLngText(TQVPointLines {}), QStringLiteral("!"));
    EXPECT_TRUE(DecodeLatLngText(u"!", decoded));
    EXPECT_TRUE(decoded.empty());
    // Refilled so that the refused decode below can be seen to clear it.
    decoded.push_back({ 1, 1 });
    // Plain decimal "lat,lng" text lacks the mark, so it is neither recognised nor decoded.
    EXPECT_FALSE(IsEncodedLatLngText(u"48.85,2.35"));
    EXPECT_FALSE(DecodeLatLngText(u"48.85,2.35", decoded));
    EXPECT_TRUE(decoded.empty());
    EXPECT_FALSE(IsEncodedLatLngText(QStringView()));
}
