// The markup side of the HTML renderer: splitting a text into words and tags,
// reading attributes and colours, and what each tag does to the drawing state.
#include "uqvMapUtil_text.h"
#include "zkHTMLGraphics.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <utility>

QString zkTrim(const QString& s)
{
    // Blanks and control characters, as the caption texts were trimmed where
    // this renderer comes from (a tab or line feed counts as blank).
    qsizetype b = 0;
    qsizetype e = s.size();
    // Each end stops at the other, so an all-blank text comes out empty: for "\t \n" the front
    // index runs to 3, which is already the end.
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString zkLower(const QString& s)
{
    // Character by character, so positions in the lower-cased text are the
    // positions in the original (full case mapping may change the length).
    QString r = s;
    for (QChar& c : r)
        c = c.toLower();
    return r;
}

bool zkReadNumber(const QString& Value, double& Out)
{
    // The user's locale first; a dot or a comma as decimal separator works
    // whatever the locale says.
    bool ok = false;
    double v = QLocale().toDouble(Value, &ok);
    if (!ok) {
        QString c = Value;
        c.replace(QLatin1Char(','), QLatin1Char('.'));
        v = QLocale::c().toDouble(c, &ok);
    }
    // Out is written only on success, so a caller's default survives a value that is not a number,
    // or is infinite or NaN.
    if (!ok || !std::isfinite(v))
        return false;
    Out = v;
    return true;
}

int32_t zkReadInt(const QString& Value)
{
    bool ok = false;
    const int32_t v = QLocale().toInt(Value, &ok);
    if (ok)
        return v;
    // The fallback reads plain decimal digits. Anything unreadable, an empty attribute included,
    // gives 0, which the picture code treats as a size that was not given.
    const int32_t c = Value.toInt(&ok, 10);
    return ok ? c : 0;
}

TzkHTMLText::TzkHTMLText(const QString& HTMLstr, bool bdRightToLeft)
    : FBDRightToLeft(bdRightToLeft)
    , FWorkStr(HTMLstr)
{
    FCanCache = true;
    // Tokenize fills FWordTagList from FWorkStr and then empties it; Start later counts the
    // entries and their characters to set the insert budget.
    Tokenize();
    // Layout defaults.
    FLeading = 1.2;
    FIndent1 = 0;
    FIndent = 0;
    FCurLine = 1;
    // -1 so that DrawLines begins its first line at entry 0.
    FLineEndWordTagIdx = -1;
    FLineWordCount = 0;
    FWordCount = 0;
    FStaticLineHeight = 0;
    FzkFlags = 0;
    FInPlainTextMode = false;
    FLineStartPlainTextMode = false;
}

TzkHTMLText::~TzkHTMLText()
{
    // InitialState is taken by Start, so a run that never started leaves the canvas alone;
    // otherwise the canvas font, fill and stroke go back to what they were before drawing.
    if (FCanvas && InitialState)
        PutState(*InitialState);
}

QStringList TzkHTMLText::WordTagTexts() const
{
    QStringList r;
    r.reserve(FWordTagList.size());
    for (int32_t i = 0; i < FWordTagList.size(); ++i)
        r.append(FWordTagList[i].Text);
    return r;
}

namespace {
// The buffer of the last run on this thread, its entries empty.
std::vector<TzkWordTag>& SpareWordTags()
{
    // One buffer per thread, so runs on different threads never share one: a new list takes it by
    // swap, and Release may hand a buffer back.
    thread_local std::vector<TzkWordTag> spare;
    return spare;
}
} // namespace

TzkWordTagList::TzkWordTagList()
{
    // The list starts with no entries and the whole reused buffer as its gap, so the first inserts
    // need no allocation.
    FItems.swap(SpareWordTags());
    FGapEnd = FItems.size();
}

TzkWordTagList::~TzkWordTagList() { Release(); }

TzkWordTagList::TzkWordTagList(TzkWordTagList&& Other) noexcept
    : FItems(std::move(Other.FItems))
    , FGapBegin(std::exchange(Other.FGapBegin, 0))
    , FGapEnd(std::exchange(Other.FGapEnd, 0))
{
    // Other ends as an empty list with no buffer, so its own Release has nothing to hand back.
    Other.FItems.clear();
}

TzkWordTagList& TzkWordTagList::operator=(TzkWordTagList&& Other) noexcept
{
    if (this != &Other) {
        // This list's buffer is released first, so it may become the thread's spare before Other's
        // buffer is taken over.
        Release();
        FItems = std::move(Other.FItems);
        FGapBegin = std::exchange(Other.FGapBegin, 0);
        FGapEnd = std::exchange(Other.FGapEnd, 0);
        Other.FItems.clear();
    }
    return *this;
}

void TzkWordTagList::Release()
{
    std::vector<TzkWordTag>& spare = SpareWordTags();
    // A buffer is kept only if it is larger than the current spare and no larger than SpareLimit.
    // Its entries before and after the gap are reset so the kept buffer holds no text.
    if (FItems.size() > spare.size() && FItems.size() <= SpareLimit) {
        for (size_t i = 0; i < FGapBegin; ++i)
            FItems[i] = TzkWordTag {};
        for (size_t i = FGapEnd; i < FItems.size(); ++i)
            FItems[i] = TzkWordTag {};
        spare.swap(FItems);
    }
    // Whether or not the buffer was kept, the list ends empty with no gap, so it can then be
    // destroyed or assigned.
    FItems.clear();
    FGapBegin = 0;
    FGapEnd = 0;
}

void TzkWordTagList::MoveGap(size_t To)
{
    // Backward example: with the gap at [5,8) in 10 slots and To 3, entries 3 and 4 move to 6 and
    // 7, and the gap becomes [3,6). Entries keep their order, and positions count entries only,
    // never gap slots.
    if (To < FGapBegin) {
        // Entries [To, FGapBegin) go behind the gap.
        std::move_backward(FItems.begin() + To, FItems.begin() + FGapBegin, FItems.begin() + FGapEnd);
        FGapEnd -= FGapBegin - To;
        FGapBegin = To;
    } else if (To > FGapBegin) {
        const size_t n = To - FGapBegin;
        std::move(FItems.begin() + FGapEnd, FItems.begin() + FGapEnd + n, FItems.begin() + FGapBegin);
        FGapBegin += n;
        FGapEnd += n;
    }
}

void TzkWordTagList::Grow()
{
    // Twice the room, the gap where it was; the entries moved once.
    const size_t count = FItems.size();
    // At least 64 slots. Entries before the gap go to the front and those after it to the very
    // end, so all new room lands in the gap: with 64 full slots and the gap at 10, the tail of 54
    // goes to 74..127 and the gap becomes [10,74).
    std::vector<TzkWordTag> items(std::max<size_t>(64, 2 * count));
    std::move(FItems.begin(), FItems.begin() + FGapBegin, items.begin());
    const size_t tail = count - FGapEnd;
    std::move(FItems.begin() + FGapEnd, FItems.end(), items.end() - tail);
    FGapEnd = items.size() - tail;
    FItems.swap(items);
}

void TzkWordTagList::insert(int32_t Index, TzkWordTag Entry)
{
    // The gap is moved to Index first; a closed gap means a full buffer, so Grow opens it before
    // the entry takes the gap's first slot.
    MoveGap(static_cast<size_t>(Index));
    if (FGapBegin == FGapEnd)
        Grow();
    FItems[FGapBegin++] = std::move(Entry);
}

void TzkWordTagList::erase(int32_t Index)
{
    // With the gap just past the entry, stepping FGapBegin back swallows the entry, which is reset
    // so it keeps no text.
    MoveGap(static_cast<size_t>(Index) + 1);
    FItems[--FGapBegin] = TzkWordTag {};
}

void TzkHTMLText::AppendEntry(const QString& Text, bool FromLineFeed)
{
    TzkWordTag e;
    e.Text = Text;
    e.FromLineFeed = FromLineFeed;
    FWordTagList.push_back(std::move(e));
}

void TzkHTMLText::Tokenize()
{
    // The text is read from a moving position rather than cut from its front,
    // which would copy the rest of the text once per tag.
    const QString& text = FWorkStr;
    const qsizetype len = text.size();
    qsizetype pos = 0;
    while (pos < len) {
        // Each round handles the text at pos: a stretch before the next '<' becomes words, and a
        // '<' right at pos starts a tag that runs to the next '>'.
        const qsizetype lt = text.indexOf(QLatin1Char('<'), pos);
        if (lt < 0) {
            AddWords(QStringView(text).mid(pos));
            pos = len;
        } else if (lt == pos) {
            const qsizetype gt = text.indexOf(QLatin1Char('>'), pos);
            // A '<' with no '>' after it is not a tag: the rest of the text, '<' included, is read
            // as words.
            if (gt < 0) {
                AddWords(QStringView(text).mid(pos));
                pos = len;
                break;
            }
            const QString tag = text.mid(pos, gt + 1 - pos);
            // FTagLink remembers the open link tag, so a <br> inside a link becomes close, break
            // and reopen, as line feeds do in AddWords. Each line's part of the link is then
            // closed, and reported at </a>, on its own.
            if (tag.contains(QLatin1String("<a ")))
                FTagLink = tag;
            else if (tag == QLatin1String("</a>"))
                FTagLink.clear();
            if (tag == QLatin1String("<br>") && !FTagLink.isEmpty()) {
                AppendEntry(QStringLiteral("</a>"));
                AppendEntry(QStringLiteral("<br>"));
                AppendEntry(FTagLink);
            } else {
                AppendEntry(tag);
            }
            pos = gt + 1;
        } else {
            AddWords(QStringView(text).mid(pos, lt - pos));
            pos = lt;
        }
    }
    FWorkStr.clear();
    // Right to left, every word went to the front of the list as it came:
    // the words in reverse order, ahead of all tags and breaks.
    if (FBDRightToLeft && !FRightToLeftWords.empty()) {
        TzkWordTagList list;
        // For example, the words "ab " and "cd" with one tag between them give "cd", then "ab ",
        // then the tag; in this mode FWordTagList itself held only tags and breaks.
        for (auto it = FRightToLeftWords.rbegin(); it != FRightToLeftWords.rend(); ++it) {
            TzkWordTag e;
            e.Text = std::move(*it);
            list.push_back(std::move(e));
        }
        for (int32_t i = 0; i < FWordTagList.size(); ++i)
            list.push_back(std::move(FWordTagList[i]));
        FWordTagList = std::move(list);
        FRightToLeftWords.clear();
    }
    // Trailing blanks and line feeds make no entries; the first entry stays.
    while (FWordTagList.size() > 1) {
        const TzkWordTag& last = FWordTagList.back();
        // Line-feed entries are dropped whatever their text: "ab\n\n" makes "ab", a break, an
        // empty word and another break, and the trim leaves just "ab".
        if (!zkTrim(last.Text).isEmpty() && !last.FromLineFeed)
            break;
        FWordTagList.pop_back();
    }
}

void TzkHTMLText::StoreWord(const QString& Word)
{
    if (FBDRightToLeft)
        FRightToLeftWords.push_back(Word);
    else
        AppendEntry(Word);
}

void TzkHTMLText::AddWords(QStringView Run)
{
    QString word;
    for (const QChar c : Run) {
        // Carriage returns are dropped, so "\r\n" breaks a line only once.
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('\n')) {
            // The word so far is stored even when empty, as happens at a second line feed in a
            // row.
            StoreWord(word);
            word.clear();
            if (!FTagLink.isEmpty()) {
                AppendEntry(QStringLiteral("</a>"), true);
                AppendEntry(QStringLiteral("<br>"), true);
                AppendEntry(FTagLink);
            } else {
                AppendEntry(QStringLiteral("<br>"), true);
            }
            continue;
        }
        word += c;
        // The blank stays at the end of its word: "a b" makes "a " and "b", so the blank is
        // counted in the measured width.
        if (c == QLatin1Char(' ')) {
            StoreWord(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        StoreWord(word);
}

QString TzkHTMLText::GetAttribute(const QString& Name, const QString& Tag)
{
    if (Name.isEmpty() || Tag.isEmpty() || Name.size() >= Tag.size())
        return {};
    // Name is searched in the lower-cased tag, whose positions match Tag, so the value is cut from
    // Tag with its case kept. Only the first occurrence counts.
    const qsizetype at = zkLower(Tag).indexOf(Name);
    if (at < 0)
        return {};
    qsizetype start = at + Name.size();
    qsizetype end = start;
    // A quoted value runs to the closing quote or '>', an unquoted one to the next blank or '>':
    // for width=40> the value is "40".
    if (start < Tag.size() && Tag[start] == QLatin1Char('"')) {
        ++start;
        end = start;
        while (end < Tag.size() && Tag[end] != QLatin1Char('"') && Tag[end] != QLatin1Char('>'))
            ++end;
    } else {
        while (end < Tag.size() && Tag[end] != QLatin1Char(' ') && Tag[end] != QLatin1Char('>'))
            ++end;
    }
    return Tag.mid(start, end - start);
}

TAlphaColor TzkHTMLText::ParseColor(const QString& Value)
{
    // A value shorter than six characters gives opaque black.
    if (Value.size() < 6)
        return 0xFF000000;
    // Pairs are read as red, green and blue, with an alpha pair after them only when the value has
    // exactly eight characters; a pair holding a non-hex digit counts as 0. For example, "FF8000"
    // gives 0xFFFF8000.
    auto pair = [&](qsizetype i) -> uint32_t {
        const int32_t hi = HexDigitValue(Value[i].unicode());
        const int32_t lo = HexDigitValue(Value[i + 1].unicode());
        return hi < 0 || lo < 0 ? 0 : static_cast<uint32_t>(hi * 16 + lo);
    };
    const uint32_t a = Value.size() == 8 ? pair(6) : 0xFF;
    return (a << 24) | (pair(0) << 16) | (pair(2) << 8) | pair(4);
}

void TzkHTMLText::SaveSlot()
{
    // There is one slot, overwritten by each font or heading tag; the matching close restores
    // whatever was saved last.
    FFill = FCanvas->Fill;
    FStroke = FCanvas->Stroke;
    FFont = FCanvas->Font;
}

void TzkHTMLText::RestoreSlot()
{
    FCanvas->Fill = FFill;
    FCanvas->Stroke = FStroke;
    FCanvas->Font = FFont;
}

void TzkHTMLText::ReportArea(int32_t Id, const QString& Anchor)
{
    // The area runs from FaX, set when the link or font opened, to the current pen x, and its
    // height is the line height so far. FaL and FaH are set even without an AreaAnchor callback.
    FaL = Round(x) - FaX;
    FaH = Round(FMaxHeight);
    if (FAreaAnchor)
        FAreaAnchor(FaX, FaY, FaL, FaH, Id, Anchor);
}

int32_t TzkHTMLText::DoTag(const QString& Entry, int32_t Index)
{
    // Cleared on every call. Only a picture narrowed to the box or a closing heading sets it, and
    // DoLine reads it right after the call.
    FTagBreak = false;
    // Breaks inserted by the layout are known by their flag, whatever their text, before any tag
    // is read.
    if (Index >= 0 && Index < FWordTagList.size() && FWordTagList[Index].LayoutBreak)
        return zkKindBreak;
    if (!Entry.startsWith(QLatin1Char('<')) || !Entry.endsWith(QLatin1Char('>')))
        return zkKindText;
    // Counts every tag read; BackToState compares it with a taken state to skip restoring after
    // lines without tags.
    ++FTagsApplied;
    const QString tag = zkLower(Entry);
    if (tag.contains(QLatin1String("<plaintext>"))) {
        FInPlainTextMode = true;
        return zkKindFormat;
    }
    if (tag.contains(QLatin1String("</plaintext>"))) {
        FInPlainTextMode = false;
        return zkKindFormat;
    }
    // In plain-text mode every other tag is drawn as text.
    if (FInPlainTextMode)
        return zkKindText;
    QFont& font = FCanvas->Font;

    if (tag.contains(QLatin1String("<br"))) {
        double v = 0;
        const QString br = GetAttribute(QStringLiteral("br="), tag);
        if (!br.isEmpty() && zkReadNumber(br, v))
            FDeltaBR = v;
        return zkKindBreak;
    }
    if (tag.contains(QLatin1String("<img"))) {
        // src is read from Entry rather than the lower-cased tag, so a path keeps its case.
        FImgSrc = GetAttribute(QStringLiteral("src="), Entry);
        FImgWidth = zkReadInt(GetAttribute(QStringLiteral("width="), tag));
        FImgHeight = zkReadInt(GetAttribute(QStringLiteral("height="), tag));
        if (FDrawGraphic && (FImgWidth == 0 || FImgHeight == 0)) {
            QImage gfx;
            FDrawGraphic(FImgSrc, gfx, -1, -1, FImgWidth, FImgHeight);
            // If the provider gives no picture, the box is 32 by 32 and the result is marked not
            // cacheable.
            if (gfx.isNull()) {
                FImgWidth = 32;
                FImgHeight = 32;
                FCanCache = false;
            } else {
                // A provider that leaves a size at 0 gave the picture's own.
                if (FImgWidth == 0)
                    FImgWidth = gfx.width();
                if (FImgHeight == 0)
                    FImgHeight = gfx.height();
            }
        }
        const double cx = CurrentX();
        // The picture is narrowed to end 5 short of the box right, and FTagBreak makes the layout
        // break after it: with right 300, x 200 and width 150, the width becomes 95.
        if (cx + FImgWidth > FRect.Right) {
            FImgWidth = FRect.Right - Round(cx) - 5;
            FTagBreak = true;
        }
        // Pictures are drawn upward from the line's y, so inside a link the area's top moves up by
        // the picture height.
        if (FTagA)
            FaY -= FImgHeight;
        return zkKindPicture;
    }
    // Headings set a fixed bold pixel size, scaled by FScale, and end the line like <br>; the
    // closing heading tag restores the saved slot.
    static const int32_t headingSizes[6] = { 20, 15, 11, 10, 8, 7 };
    static const char* const headings[6] = { "<h1", "<h2", "<h3", "<h4", "<h5", "<h6" };
    for (int32_t h = 0; h < 6; ++h) {
        if (tag.contains(QLatin1String(headings[h]))) {
            SaveSlot();
            zkSetFontPixelSize(font, headingSizes[h] * FScale);
            font.setBold(true);
            return zkKindBreak;
        }
    }
    if (tag.contains(QLatin1String("</h"))) {
        RestoreSlot();
        FTagBreak = true;
        return zkKindFormat;
    }
    if (tag.contains(QLatin1String("<a "))) {
        FTagA = true;
        FHoverFont = false;
        font.setUnderline(true);
        FaUrl = GetAttribute(QStringLiteral("href="), tag);
        // FaX and FaY mark where the link's area starts; </a> reports it.
        FaX = Round(x);
        FaY = Round(y);
        return zkKindFormat;
    }
    if (tag.contains(QLatin1String("</a>"))) {
        FTagA = false;
        font.setUnderline(false);
        ReportArea(-1, FaUrl);
        return zkKindFormat;
    }
    struct TStyleTag {
        const char* Open;
        const char* Close;
        void (QFont::*Set)(bool);
    };
    // Each style is one flag of the canvas font, so a close turns it off even inside another open
    // of the same style.
    static const TStyleTag styles[] = { { "<b>", "</b>", &QFont::setBold }, { "<i>", "</i>", &QFont::setItalic },
        { "<u>", "</u>", &QFont::setUnderline }, { "<s>", "</s>", &QFont::setStrikeOut } };
    for (const TStyleTag& s : styles) {
        if (tag.contains(QLatin1String(s.Open))) {
            (font.*s.Set)(true);
            return zkKindFormat;
        }
        if (tag.contains(QLatin1String(s.Close))) {
            (font.*s.Set)(false);
            return zkKindFormat;
        }
    }
    if (tag.contains(QLatin1String("<font"))) {
        // The whole entry is kept so InsertBreak can reopen the font after a break it inserts.
        FTagFont = Entry;
        SaveSlot();
        // Names start with a blank, so " color=" does not match inside " hcolor=" or " bkcolor=".
        const QString face = GetAttribute(QStringLiteral(" face="), tag);
        if (!face.isEmpty() && face != font.family())
            font.setFamily(face);
        const QString size = GetAttribute(QStringLiteral(" size="), tag);
        if (!size.isEmpty()) {
            double s = 0;
            if (!zkReadNumber(size, s))
                s = 0;
            // A size that is not a number, or is under 8, becomes 11. It is then multiplied by the
            // leading and the scale and kept between 1 and zkMaxFontPixelSize: size=10 with
            // leading 1.2 and scale 1 gives 12 px.
            if (s < 8)
                s = 11;
            const double px = std::clamp<double>(Round(s * FLeading * FScale), 1, zkMaxFontPixelSize);
            if (px != zkFontPixelSize(font))
                zkSetFontPixelSize(font, px);
        }
        const QString color = GetAttribute(QStringLiteral(" color="), tag);
        if (!color.isEmpty())
            FTextColor = ParseColor(color);
        const QString bk = GetAttribute(QStringLiteral(" bkcolor="), tag);
        // Background and hover settings do not carry over from an earlier font tag: each is set
        // from this tag alone.
        FbkColor = !bk.isEmpty();
        if (FbkColor)
            FFillBkcolor = ParseColor(bk);
        const QString hc = GetAttribute(QStringLiteral(" hcolor="), tag);
        if (!hc.isEmpty()) {
            FHoverFont = true;
            FHoverTextColor = ParseColor(hc);
            // A caption with hover colours is marked not cacheable, as its look changes with
            // HitID.
            FCanCache = false;
        } else {
            FHoverFont = false;
            FHoverTextColor = 0xFF000000;
        }
        const QString hbk = GetAttribute(QStringLiteral(" hbkcolor="), tag);
        FBkHoverColor = !hbk.isEmpty();
        if (FBkHoverColor) {
            FHoverFont = true;
            FHoverFillBkcolor = ParseColor(hbk);
            FCanCache = false;
        }
        const QString width = GetAttribute(QStringLiteral(" width="), tag);
        // width= replaces the size above with a pixel size scaled by FScale only, not by the
        // leading.
        if (!width.isEmpty())
            zkSetFontPixelSize(font, zkReadInt(width) * FScale);
        // height= adds extra height to the text's background box while drawing; it is 0 when
        // missing.
        FDeltaFontH = zkReadInt(GetAttribute(QStringLiteral(" height="), tag));
        FaX = Round(x);
        FaY = Round(y);
        return zkKindFormat;
    }
    if (tag.contains(QLatin1String("</font>"))) {
        FTagFont.clear();
        // Only a font with hover settings reports an area, with the index of the entry before the
        // closing tag as its id.
        if (FHoverFont || FBkHoverColor)
            ReportArea(Index - 1, QString());
        FHoverFont = false;
        FBkHoverColor = false;
        FbkColor = false;
        RestoreSlot();
        // The text colour is taken from the restored fill.
        FTextColor = FCanvas->Fill.color().rgba();
        return zkKindFormat;
    }
    if (tag.contains(QLatin1String("<tab="))) {
        double v = 0;
        if (zkReadNumber(GetAttribute(QStringLiteral("tab="), tag), v)) {
            v *= FScale;
            // A stop is taken only when positive and left of the box right; otherwise the previous
            // stop stays. The pen then jumps to the box left plus the stop.
            if (v > 0 && v < FRect.Right)
                FTab = v;
        }
        return zkKindTab;
    }
    // Any other tag with at least one character between '<' and '>' counts as unknown and is not
    // drawn, while "<>" is drawn as text.
    if (tag.indexOf(QLatin1Char('>')) > 1)
        return zkKindUnknown;
    return zkKindText;
}
