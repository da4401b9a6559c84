// The photo search: its worker, the request step with its answer cache, and
// the reader of the service's answers.
#include "uqvNativePanoramio.h"

#include "qvLog.h"
#include "qvtJSON.h"
#include "uqvMapUtil_geo.h"
#include "uqvMapUtil_text.h"
#include "uqvServiceRequest.h"

#include <cmath>
#include <vector>

namespace {

// The members of a photo object, in the order of the photo's lines.
const char* const PhotoFields[8]
    = { "upload_date", "photo_id", "longitude", "latitude", "photo_title", "owner_id", "owner_name", "photo_file_url" };
constexpr int PhotoUrlField = 7;
constexpr int LongitudeField = 2;
constexpr int LatitudeField = 3;
constexpr double MissingCoordinate = -77;

// A value as one line: line breaks, tabs and other control characters
// become blanks, so a value can never shift the eight lines of a photo.
QString PanoramioOneLine(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    return text;
}

// Reads the photo objects (objects that are elements of an array) and the
// top-level "has_more" member, until the end of the text, MaxPhotos photos
// or a raised stop. The parser's abort flag is the reader's own end, raised
// by either; the stop is looked at with every member and element.
class TPanoramioReader : public TSAJ {
public:
    explicit TPanoramioReader(const std::atomic<bool>* stop)
        : FEnd(stop)
    {
        setAbortFlag(&FEnd.Halt);
    }
    TPanoramioAnswer Answer;
    int32_t Dropped = 0; // picture addresses that are not web addresses
    bool Cut = false; // MaxPhotos reached

protected:
    void StartObject() override
    {
        Stopped();
        const bool inArray = !FStack.empty() && FStack.back() == Level::Array;
        FStack.push_back(Level::Object);
        if (FPhotoDepth == 0 && inArray) {
            FPhotoDepth = FStack.size();
            for (QString& f : FFields)
                f.clear();
        }
    }
    void EndObject() override
    {
        if (FPhotoDepth != 0 && FStack.size() == FPhotoDepth) {
            FPhotoDepth = 0;
            for (const QString& f : FFields)
                Answer.Lines << f;
            if (Answer.Lines.size() / 8 >= PanoramioAnswers::MaxPhotos) {
                Cut = true;
                FEnd.End();
            }
        }
        if (!FStack.empty())
            FStack.pop_back();
    }
    void StartElement(QStringView name) override
    {
        Stopped();
        FStack.push_back(name.isEmpty() ? Level::Array : Level::Member);
        FName = name.toString();
    }
    void EndElement() override
    {
        if (!FStack.empty())
            FStack.pop_back();
    }
    void SetElementValue(QStringView value) override
    {
        if (Stopped() || FStack.empty() || FStack.back() != Level::Member)
            return;
        if (FStack.size() == 2 && FName == QLatin1String("has_more"))
            Answer.HasMore = !ValueIsNumber() && value == QLatin1String("true");
        if (FPhotoDepth == 0 || FStack.size() != FPhotoDepth + 1)
            return;
        for (int i = 0; i < 8; ++i)
            if (FName == QLatin1String(PhotoFields[i]))
                FFields[i] = FieldValue(i, value);
    }

private:
    enum class Level : uint8_t { Object, Member, Array };

    bool Stopped() const { return FEnd.Ended(); }
    QString FieldValue(int field, QStringView raw)
    {
        const QString text = PanoramioOneLine(DecodeHTMLEntities(JSONStringText(raw))).trimmed();
        if (field == LongitudeField || field == LatitudeField) {
            const double number = StrToFloatDefDot(text, NAN);
            return IsFloatDot(text) && std::isfinite(number) ? text : QString();
        }
        if (field == PhotoUrlField && !PanoramioAnswers::IsWebAddress(text)) {
            if (!text.isEmpty()) {
                ++Dropped;
                qCDebug(lcServices) << "photo picture address that is not an http or https address dropped";
            }
            return QString();
        }
        return text;
    }

    TReaderEnd FEnd; // the reading ends: the owner's stop seen, or MaxPhotos reached
    std::vector<Level> FStack; // the open objects, members and arrays
    size_t FPhotoDepth = 0; // FStack's size inside the open photo object; 0: none
    QString FName; // the member whose value comes next
    QString FFields[8]; // the open photo's values
};

} // namespace

// ---------------------------------------------------------------------------
// Answers

namespace PanoramioAnswers {

bool IsWebAddress(const QString& text)
{
    qsizetype hostStart = 0;
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        hostStart = 7;
    else if (text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        hostStart = 8;
    else
        return false;
    if (text.size() <= hostStart || text[hostStart] == QLatin1Char('/'))
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7F || c.isSpace() || u == u'"' || u == u'\'' || u == u'<' || u == u'>' || u == u'\\')
            return false;
    }
    return true;
}

TPanoramioAnswer Read(const QByteArray& body, const std::atomic<bool>* abort)
{
    TPanoramioReader reader(abort);
    // Titles and names are UTF-8, whatever script they are in.
    const QString text = QString::fromUtf8(body).trimmed();
    // An answer cut at MaxPhotos counts as whole: read again, it gives the
    // same photos.
    reader.Answer.Whole = reader.ParseJSON(text) || reader.Cut;
    if (reader.Dropped > 0)
        qCWarning(lcServices) << reader.Dropped
                              << "photo picture addresses that are not http or https addresses dropped";
    if (reader.Cut)
        qCWarning(lcServices) << "photo answer cut at" << MaxPhotos << "photos";
    else if (!reader.Answer.Whole && !(abort && abort->load()))
        qCWarning(lcServices) << "photo answer not read whole:" << reader.Answer.Lines.size() / 8 << "photos kept of"
                              << body.size() << "bytes";
    return std::move(reader.Answer);
}

} // namespace PanoramioAnswers

// ---------------------------------------------------------------------------
// The worker

TThreadedPoolPanoramio::TThreadedPoolPanoramio(TDelivery event)
    : FEvent(std::move(event))
{
    FThread.Start([this](const TStopToken& stop) { Loop(stop); });
}

TThreadedPoolPanoramio::~TThreadedPoolPanoramio()
{
    FAbort = true;
    FThread.RequestStop();
    StartEvent.SetEvent();
    // The worker never waits for the main thread: the join ends as soon as
    // its transfer notices the abort.
    FThread.Join();
}

void TThreadedPoolPanoramio::Search(const QString& value)
{
    {
        std::scoped_lock guard(FLock);
        FUrl = value;
    }
    FAbort = false;
    StartEvent.SetEvent();
}

void TThreadedPoolPanoramio::Loop(const TStopToken& stop)
{
    while (!stop.StopRequested()) {
        StartEvent.WaitFor(UINT32_MAX);
        QString url;
        {
            std::scoped_lock guard(FLock);
            url.swap(FUrl);
        }
        if (url.isEmpty() || stop.StopRequested())
            continue;
        auto answer = std::make_shared<TPanoramioAnswer>();
        try {
            const TServiceAnswer fetched = FetchServiceAnswer(url, QString(), QString(), &FAbort);
            if (fetched.Ok && !FAbort.load())
                *answer = PanoramioAnswers::Read(fetched.Body, &FAbort);
        } catch (...) {
            // Everything: the long-lived worker must survive a failed search
            // and still complete it (with no photos).
            qCWarning(lcServices) << "photo search failed:" << CurrentExceptionText();
            *answer = TPanoramioAnswer();
        }
        if (FAbort.load())
            continue;
        // Dropped once the worker is stopped (its owner went).
        stop.Post([this, answer] {
            // A copy: the delivery may free the worker with its owner.
            if (const TDelivery event = FEvent)
                event(*answer);
        });
    }
}

// ---------------------------------------------------------------------------
// The client

TQVNativePanoramio::TQVNativePanoramio()
    : FThread(
        std::make_unique<TThreadedPoolPanoramio>([this](TPanoramioAnswer& answer) { Completed(answer, FRunningKey); }))
{
}

TQVNativePanoramio::~TQVNativePanoramio()
{
    *FAlive = false;
    FThread.reset();
}

void TQVNativePanoramio::Search()
{
    FStart = 0;
    FSet = FUserId.isEmpty() ? QStringLiteral("full") : FUserId;
    RequestStep();
}

void TQVNativePanoramio::SearchAt(double lat, double Lng, double Radius)
{
    FLat = lat;
    FLng = Lng;
    FRadius = Radius;
    FStart = 0;
    GeoBoundingBox(lat, Lng, Radius, FLatSW, FLngSW, FLatNE, FLngNE);
    FSet = FUserId.isEmpty() ? QStringLiteral("full") : FUserId;
    RequestStep();
}

void TQVNativePanoramio::NextSearch()
{
    if (!FHasMore)
        return;
    FStart += PageSize;
    RequestStep();
}

bool TQVNativePanoramio::IsSearch() const
{
    std::scoped_lock guard(CritSect);
    return FInSearch;
}

QString TQVNativePanoramio::CacheKey() const
{
    return FloatToStrFDot(3, FLatSW) + QLatin1Char('-') + FloatToStrFDot(3, FLngSW) + QLatin1Char('-')
        + FloatToStrFDot(3, FLatNE) + QLatin1Char('-') + FloatToStrFDot(3, FLngNE) + QLatin1Char('-') + FSet
        + QLatin1Char('-') + QString::number(FStart);
}

QString TQVNativePanoramio::BuildUrl() const
{
    // The set comes from the caller: encoded, so it stays one query value.
    return ServiceHost(TServiceHost::Photos) + QStringLiteral("/map/get_panoramas.php?order=popularity&set=")
        + EncodeQueryValue(FSet) + QStringLiteral("&from=") + QString::number(FStart) + QStringLiteral("&to=")
        + QString::number(FStart + PageSize) + QStringLiteral("&minx=") + FloatToStrDot(FLngSW)
        + QStringLiteral("&miny=") + FloatToStrDot(FLatSW) + QStringLiteral("&maxx=") + FloatToStrDot(FLngNE)
        + QStringLiteral("&maxy=") + FloatToStrDot(FLatNE) + QStringLiteral("&size=medium&mapfilter=true");
}

void TQVNativePanoramio::RequestStep()
{
    QV_ASSERT_MAIN_THREAD();
    {
        std::scoped_lock guard(CritSect);
        if (FInSearch) {
            // The photo list belongs to the running search until it completes.
            FLostCall = true;
            return;
        }
        FInSearch = true;
    }
    FLostCall = false;
    const QString key = CacheKey();
    FRunningKey = key;
    const QString cached = FCacheItems.getData(key);
    if (!cached.isEmpty()) {
        // A cached page completes like a download: on a later turn of the
        // event loop, with the same event.
        auto answer = std::make_shared<TPanoramioAnswer>();
        QStringList lines = cached.split(QLatin1Char('\n'));
        answer->Whole = false; // already cached
        answer->HasMore = lines.takeFirst() == QLatin1String("1");
        answer->Lines = std::move(lines);
        std::shared_ptr<bool> alive = FAlive;
        PostToMainThread([this, alive, answer, key] {
            if (*alive)
                Completed(*answer, key);
        });
        return;
    }
    FThread->Search(BuildUrl());
}

void TQVNativePanoramio::Completed(TPanoramioAnswer& answer, const QString& key)
{
    QV_ASSERT_MAIN_THREAD();
    FItems = std::move(answer.Lines);
    FHasMore = answer.HasMore;
    if (answer.Whole) {
        QString value = FHasMore ? QStringLiteral("1") : QStringLiteral("0");
        for (const QString& line : FItems)
            value += QLatin1Char('\n') + line;
        FCacheItems.setData(key, value);
    }
    if (const TNotifyEvent handler = OnPanoramio) {
        // The handler may free the client (with the map that owns it).
        const std::shared_ptr<bool> alive = FAlive;
        handler(this);
        if (!*alive)
            return;
    }
    {
        std::scoped_lock guard(CritSect);
        FInSearch = false;
    }
    if (FLostCall)
        Search();
}

QString TQVNativePanoramio::Line(int32_t index, int32_t field) const
{
    if (index < 0)
        return QString();
    const qsizetype line = qsizetype(index) * 8 + field;
    return line < FItems.size() ? FItems[line] : QString();
}

double TQVNativePanoramio::Coordinate(int32_t index, int32_t field) const
{
    const QString text = Line(index, field);
    const double value = StrToFloatDefDot(text, NAN);
    return !text.isEmpty() && IsFloatDot(text) && std::isfinite(value) ? value : MissingCoordinate;
}

QString TQVNativePanoramio::PhotoSize(int32_t index, TQVPanoramioImageSize size) const
{
    static const char* const folders[]
        = { "/mini_square/", "/square/", "/thumbnail/", "/small/", "/medium/", "/original/" };
    QString url = getPhotoUrl(index);
    if (url.isEmpty() || size == pimMedium)
        return url;
    return url.replace(QLatin1String("/medium/"), QLatin1String(folders[size]), Qt::CaseInsensitive);
}

QString TQVNativePanoramio::HtmlCopyright(int32_t index) const
{
    if (index < 0 || index >= count())
        return QString();
    const QString host = ServiceHost(TServiceHost::Photos);
    // The id comes from the answer: encoded, so it cannot leave the link.
    return QStringLiteral("<div><a href=\"") + host + QStringLiteral("/photo/") + EncodeQueryValue(getPhotoId(index))
        + QStringLiteral("\" style=\"text-decoration:none\"><img src=\"") + host
        + QStringLiteral("/img/logo-tos.png\" style=\"vertical-align:baseline;border-width:0px 0px 0px 0px\" "
                         "/></a></div>");
}
