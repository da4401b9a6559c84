// Style sheets: rule lists, reading a sheet's text into them, and the sheet's
// time stamp.
#include "uqvNativeShape_styles.h"

using qvcss::TQVCartoCSSValues;

namespace {

// The next time stamp of any sheet of the process. A counter, not the clock:
// two changes within one millisecond still differ, and 0 (a shape never
// styled) is skipped when the counter wraps.
std::atomic<uint32_t> gStyleStamp { 0 };

uint32_t NextStyleStamp()
{
    uint32_t v = ++gStyleStamp;
    while (v == 0)
        v = ++gStyleStamp;
    return v;
}

// A byte field from an integer value; out-of-range numbers are held at the
// ends of the byte rather than wrapped (300 would otherwise become 44).
uint8_t ByteOf(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// An opacity in percent, held in 0..100: shapes hand opacity / 100 to the
// drawing surface, which reads a value above 1 as a percentage, so 101..255
// would draw at 1 to 2.55 % instead of opaque.
uint8_t PercentOf(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 100 ? 100 : v)); }

bool IsTrue(const QString& value) { return SameTextAscii(value, QStringLiteral("true")); }

TBrushStyle BrushStyleOf(const QString& value)
{
    static const struct {
        const char* Name;
        TBrushStyle Style;
    } names[] = { { "Clear", bsClear }, { "Cross", bsCross }, { "DiagCross", bsDiagCross },
        { "BDiagonal", bsBDiagonal }, { "Horizontal", bsHorizontal }, { "FDiagonal", bsFDiagonal },
        { "Vertical", bsVertical }, { "Graphic", bsGraphic } };
    for (const auto& n : names)
        if (SameTextAscii(value, QLatin1String(n.Name)))
            return n.Style;
    return bsSolid;
}

TPenStyle PenStyleOf(const QString& value)
{
    if (SameTextAscii(value, QStringLiteral("dash")))
        return psDash;
    if (SameTextAscii(value, QStringLiteral("dot")))
        return psDot;
    if (SameTextAscii(value, QStringLiteral("dashdot")))
        return psDashDot;
    return psSolid;
}

// The "if" value: the first operator found from the first character up to,
// but not including, the last one. A '!', '^' or '~' not followed by '=' is
// an ordinary character; without an operator the body has no condition.
void ReadCondition(const QString& value, TQVCartoCSSValues& body)
{
    body.FCondition = ccNo;
    body.FConditionProperty.clear();
    body.FConditionValue.clear();
    for (qsizetype i = 0; i + 1 < value.size(); ++i) {
        const QChar c = value.at(i);
        const bool nextIsEqual = value.at(i + 1) == QLatin1Char('=');
        TQVCartoCSSCondition op = ccNo;
        qsizetype len = 1;
        if (c == QLatin1Char('='))
            op = ccEgal;
        else if (c == QLatin1Char('>'))
            op = nextIsEqual ? ccSupEgal : ccSup;
        else if (c == QLatin1Char('<'))
            op = nextIsEqual ? ccInfEgal : ccInf;
        else if (c == QLatin1Char('!') && nextIsEqual)
            op = ccDifferent;
        else if (c == QLatin1Char('^') && nextIsEqual)
            op = ccStartPos;
        else if (c == QLatin1Char('~') && nextIsEqual)
            op = ccPos;
        if (op == ccNo)
            continue;
        if (op != ccEgal && op != ccSup && op != ccInf)
            len = 2;
        body.FCondition = op;
        body.FConditionProperty = value.left(i);
        body.FConditionValue = value.mid(i + len);
        return;
    }
}

// One declaration "name:value". Names are recognised by the letters the
// table of declarations tests (first, second or last, without regard to
// case); the rest of a name is not examined and values are taken unchanged.
void ReadDeclaration(const QString& declaration, TQVCartoCSSValues& body)
{
    const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    const QString name = declaration.left(colon).toLower();
    const QString value = declaration.mid(colon + 1);
    if (name.size() < 2)
        return;
    const char16_t first = name.at(0).unicode();
    const char16_t second = name.at(1).unicode();
    const char16_t last = name.back().unicode();
    auto integer = [&value](int32_t def) { return ValIntDef(value, def); };
    auto colour = [&value]() { return StringToColorDef(value, 0); };
    const bool none = SameTextAscii(value, QStringLiteral("none"));

    switch (first) {
    case u'b':
        if (second == u'c') {
            body.FBorderColor = colour();
            body.Include(cpBorderColor);
        } else if (second == u'r') {
            body.FPolygoneStyle = BrushStyleOf(value);
            body.Include(cpPolygonStyle);
        } else if (second == u's') {
            body.FBorderSize = integer(1);
            body.Include(cpBorderSize);
        }
        break;
    case u'c':
        // "none" makes the outline transparent instead of black.
        if (none) {
            body.FOpacity = 0;
            body.Include(cpOpacity);
        } else {
            body.FCOlor = colour();
            body.Include(cpColor);
        }
        break;
    case u'f':
        if (last == u'r') {
            if (none) {
                body.FFillOpacity = 0;
                body.Include(cpFillOpacity);
            } else {
                body.FFillColor = colour();
                body.Include(cpFillColor);
            }
        } else if (last == u'y' && name.size() == 8) {
            body.FFillOpacity = PercentOf(integer(100));
            body.Include(cpFillOpacity);
        } else if (last == u'y') {
            body.FFontFamily = value;
            body.Include(cpFontFamily);
        } else if (last == u'e') {
            body.FFontSize = integer(10);
            body.Include(cpFontSize);
        } else if (last == u'd') {
            body.FFontBold = IsTrue(value);
            body.Include(cpFontBold);
        } else if (last == u'c') {
            body.FFontItalic = IsTrue(value);
            body.Include(cpFontItalic);
        }
        break;
    case u'g':
        // A bare "base64,..." is completed to a PNG data URI.
        body.FGraphic = value.startsWith(QLatin1String("base64")) ? QStringLiteral("data:image/png;") + value : value;
        body.Include(cpGraphic);
        break;
    case u'h':
        if (second == u'b') {
            body.FHoverBorderColor = colour();
            body.Include(cpHoverBorderColor);
        } else if (second == u'c') {
            body.FHoverColor = colour();
            body.Include(cpHoverColor);
        } else if (second == u'e') {
            body.FHeight = integer(10);
            body.Include(cpHeight);
        }
        break;
    case u'i':
        ReadCondition(value, body);
        break;
    case u'l':
        body.FLevel = value;
        body.Include(cpLevel);
        break;
    case u'o':
        body.FOpacity = PercentOf(integer(100));
        body.Include(cpOpacity);
        break;
    case u'p':
        body.FPenStyle = PenStyleOf(value);
        body.Include(cpPenStyle);
        break;
    case u'r':
        body.FRotate = IsTrue(value);
        body.Include(cpRotate);
        break;
    case u'u':
        body.FUnit = SameTextAscii(value, QStringLiteral("meter")) ? puMeter : puPixel;
        body.Include(cpUnit);
        break;
    case u'v':
        body.FVisible = value;
        body.Include(cpVisible);
        break;
    case u'w':
        if (second == u'e') {
            body.FWeight = ByteOf(integer(1));
            body.Include(cpWeight);
        } else if (second == u'i') {
            body.FWidth = integer(10);
            body.Include(cpWidth);
        }
        break;
    case u'x':
        // Not a number ("50%") gives -77777: centred.
        body.FXAnchor = integer(CSSAnchorHalf);
        body.Include(cpXAnchor);
        break;
    case u'y':
        body.FYAnchor = integer(CSSAnchorHalf);
        body.Include(cpYAnchor);
        break;
    case u'z':
        body.FZindex = integer(0);
        body.Include(cpZindex);
        break;
    default:
        break;
    }
}

// The declarations after '{', cut at every ';' (a final ';' may be missing).
void ReadDeclarations(const QString& text, TQVCartoCSSValues& body)
{
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char(';'), from);
        if (end < 0)
            end = text.size();
        ReadDeclaration(text.mid(from, end - from), body);
        from = end + 1;
    }
}

// The text before the first comma, taken off text with the comma; all of it
// (text emptied) without one.
QString PopComma(QString& text) { return PopToken(text, QLatin1Char(',')); }

} // namespace

// ---------------------------------------------------------------------------
// Rule bodies and rule lists

TQVCartoCSSValues::~TQVCartoCSSValues()
{
    std::unique_ptr<TQVCartoCSSValues> next = std::move(FNext);
    while (next)
        next = std::move(next->FNext);
}

TQVCartoCSSValues::TQVCartoCSSValues(const TQVCartoCSSValues& other)
    : TObject()
    , FCondition(other.FCondition)
    , FConditionProperty(other.FConditionProperty)
    , FConditionValue(other.FConditionValue)
    , FProperties(other.FProperties)
    , FZindex(other.FZindex)
    , FBorderSize(other.FBorderSize)
    , FVisible(other.FVisible)
    , FFillColor(other.FFillColor)
    , FHoverColor(other.FHoverColor)
    , FCOlor(other.FCOlor)
    , FBorderColor(other.FBorderColor)
    , FHoverBorderColor(other.FHoverBorderColor)
    , FGraphic(other.FGraphic)
    , FPenStyle(other.FPenStyle)
    , FPolygoneStyle(other.FPolygoneStyle)
    , FWidth(other.FWidth)
    , FHeight(other.FHeight)
    , FLevel(other.FLevel)
    , FUnit(other.FUnit)
    , FXAnchor(other.FXAnchor)
    , FYAnchor(other.FYAnchor)
    , FFontFamily(other.FFontFamily)
    , FFontSize(other.FFontSize)
    , FFontBold(other.FFontBold)
    , FFontItalic(other.FFontItalic)
    , FRotate(other.FRotate)
    , FWeight(other.FWeight)
    , FOpacity(other.FOpacity)
    , FFillOpacity(other.FFillOpacity)
{
}

const TQVCartoCSSValues* TQVCartoRuleList::Find(const QString& selector) const
{
    const auto it = FIndex.find(selector.toLower());
    return it == FIndex.end() ? nullptr : FEntries[it->second].First.get();
}

int32_t TQVCartoRuleList::IndexOfKey(const QString& lowerKey) const
{
    const auto it = FIndex.find(lowerKey);
    return it == FIndex.end() ? -1 : int32_t(it->second);
}

void TQVCartoRuleList::Add(const QString& selector, std::unique_ptr<TQVCartoCSSValues> body)
{
    QString key = selector.toLower();
    const auto it = FIndex.find(key);
    if (it != FIndex.end()) {
        TEntry& e = FEntries[it->second];
        TQVCartoCSSValues* added = body.get();
        e.Last->FNext = std::move(body);
        e.Last = added;
        return;
    }
    FIndex.emplace(key, FEntries.size());
    for (qsizetype i = key.indexOf(QLatin1Char('.')); i >= 0; i = key.indexOf(QLatin1Char('.'), i + 1))
        FTails.insert(key.mid(i));
    TEntry e;
    e.Selector = selector;
    e.Key = std::move(key);
    e.Last = body.get();
    e.First = std::move(body);
    FEntries.push_back(std::move(e));
}

void TQVCartoRuleList::Clear()
{
    FIndex.clear();
    FTails.clear();
    FEntries.clear();
}

// ---------------------------------------------------------------------------
// The sheet

TQVCartoStyles::TQVCartoStyles(TQVStyleOwner* value)
    : FParent(value)
{
    FProperties.setNameValueSeparator(QLatin1Char(':'));
}

TQVCartoStyles::~TQVCartoStyles() = default;

void TQVCartoStyles::Clear()
{
    FListRules = nullptr;
    FZoomRules.clear();
    FRules.Clear();
    FTextRules.clear();
}

TQVCartoRuleList* TQVCartoStyles::ZoomList(const QString& zoomKey, bool create)
{
    for (TZoomList& z : FZoomRules)
        if (z.Key.compare(zoomKey, Qt::CaseInsensitive) == 0)
            return z.List.get();
    if (!create)
        return nullptr;
    FZoomRules.push_back({ zoomKey, std::make_unique<TQVCartoRuleList>() });
    return FZoomRules.back().List.get();
}

const TQVCartoRuleList* TQVCartoStyles::ZoomRules(const QString& zoomKey) const
{
    return const_cast<TQVCartoStyles*>(this)->ZoomList(zoomKey, false);
}

void TQVCartoStyles::setRules(const QString& value)
{
    Clear();
    FTextRules = value;
    // Each '}' ends a rule; text after the last one is no rule.
    qsizetype from = 0;
    while (from < value.size()) {
        const qsizetype end = value.indexOf(QLatin1Char('}'), from);
        if (end < 0)
            break;
        addRule(value.mid(from, end - from), false);
        from = end + 1;
    }
    UpdateStyles();
}

void TQVCartoStyles::addRule(const QString& value, bool saveValue)
{
    if (saveValue)
        FTextRules += value + QStringLiteral("\r\n");
    const qsizetype brace = value.indexOf(QLatin1Char('{'));
    if (brace < 0)
        return;

    // Head: "selectors [zoom list]". The first zoom token is the key as
    // written ("zoom 18", "zoom *"); the later ones get "zoom " in front.
    const QString head = value.left(brace).trimmed();
    QString selectors = head;
    QString zoomKey;
    QString zoomRest;
    const qsizetype bracket = head.indexOf(QLatin1Char('['));
    if (bracket >= 0) {
        selectors = head.left(bracket).trimmed();
        QString zoomText = head.mid(bracket + 1);
        const qsizetype close = zoomText.indexOf(QLatin1Char(']'));
        if (close >= 0)
            zoomText.truncate(close);
        zoomRest = zoomText.trimmed();
        zoomKey = PopComma(zoomRest).trimmed();
    }

    // The declarations are read once; every selector gets its own copy.
    TQVCartoCSSValues proto;
    ReadDeclarations(value.mid(brace + 1), proto);

    QString selector = PopComma(selectors).trimmed();
    for (;;) {
        if (!selector.isEmpty()) {
            FListRules = zoomKey.isEmpty() ? &FRules : ZoomList(zoomKey, true);
            // A body that sets nothing (a condition alone sets nothing) is
            // dropped.
            if (proto.FProperties != 0)
                FListRules->Add(selector, std::make_unique<TQVCartoCSSValues>(proto));
            FListRules = nullptr;
        }
        // A zoom list binds only to the first selector of the rule; the
        // further selectors go to the general list.
        if (!zoomRest.isEmpty()) {
            zoomKey = QStringLiteral("zoom ") + PopComma(zoomRest).trimmed();
            continue;
        }
        zoomKey.clear();
        if (selectors.isEmpty())
            break;
        selector = PopComma(selectors).trimmed();
    }
    FChanged = true;
}

bool TQVCartoStyles::LoadFromFile(const QString& filename)
{
    TStringList lines;
    if (!lines.LoadFromFile(filename))
        return false;
    setRules(lines.Text());
    return true;
}

void TQVCartoStyles::Stamp()
{
    FTimeChanged = NextStyleStamp();
    FChanged = false;
    if (FParent)
        FParent->StyleRepaint();
}

void TQVCartoStyles::UpdateStyles()
{
    if (FParent && FChanged)
        Stamp();
}

void TQVCartoStyles::UpdateStylesZoom()
{
    if (!FZoomRules.empty())
        Stamp();
}
