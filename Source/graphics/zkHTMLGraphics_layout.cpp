// The line layout of the HTML renderer: each line is measured (wrapping,
// cutting over-long words, narrowing pictures), aligned and drawn.
#include "zkHTMLGraphics.h"

#include <algorithm>

namespace {
// Whether the word, without blanks and control characters at its ends, holds
// a blank: read in place, as the rest of a long word is measured on each of
// its lines.
bool HasInnerBlank(QStringView Word)
{
    qsizetype b = 0;
    qsizetype e = Word.size();
    while (b < e && Word[b].unicode() <= 32)
        ++b;
    while (e > b && Word[e - 1].unicode() <= 32)
        --e;
    return Word.mid(b, e - b).contains(QLatin1Char(' '));
}

// Longer words are measured in pieces of this many characters until the
// room on the line is used up: deciding that a word does not fit must not
// cost the width of a whole hostile megabyte-long word on every line.
constexpr qsizetype WidthPiece = 256;
} // namespace

void TzkHTMLText::Start(TzkHTMLCanvas& Canvas, double Scale, int32_t HitID, const TGetAreaAnchor& AreaAnchor,
    const TGetDrawGraphic& DrawGraphic, int32_t Indent1, int32_t Indent, double Leading, uint32_t Flags,
    const TRect& Rect)
{
    FCanvas = &Canvas;
    FScale = Scale;
    FAreaAnchor = AreaAnchor;
    FDrawGraphic = DrawGraphic;
    FHitID = HitID;

    InitialState = TakeState();
    QPen stroke = FCanvas->Stroke;
    stroke.setStyle(Qt::NoPen);
    stroke.setWidthF(0);
    FCanvas->Stroke = stroke;
    FCanvas->Fill.setStyle(Qt::SolidPattern);
    FTextColor = FCanvas->Fill.color().rgba();
    zkSetFontPixelSize(FCanvas->Font, zkFontPixelSize(FCanvas->Font) * Leading * Scale);

    FLeading = Leading;
    FIndent1 = Indent1;
    FIndent = Indent;
    FRect = Rect;
    FzkFlags = Flags;
    FStaticLineHeight = std::max(Round(FCanvas->TextHeight(QStringLiteral("Hy")) * Leading), 11);

    // Every insertion either ends a line or shortens a cut word, so a list
    // grows by a bounded amount; the budget is a second guard that lets the
    // layout end even if some text engine measured a prefix wider than the
    // whole word.
    int64_t chars = 0;
    for (int32_t i = 0; i < FWordTagList.size(); ++i)
        chars += FWordTagList[i].Text.size();
    FInsertBudget = 8 * (static_cast<int64_t>(FWordTagList.size()) + chars) + 64;
}

TzkHTMLText::TRunState TzkHTMLText::TakeState() const
{
    // Built in place: a default-made font asks the application for its font
    // under a lock, once per line and pass.
    return TRunState { .Font = FCanvas->Font,
        .SlotFont = FFont,
        .Fill = FCanvas->Fill,
        .SlotFill = FFill,
        .Stroke = FCanvas->Stroke,
        .SlotStroke = FStroke,
        .TextColor = FTextColor,
        .HoverTextColor = FHoverTextColor,
        .HoverFillBkcolor = FHoverFillBkcolor,
        .FillBkcolor = FFillBkcolor,
        .HoverFont = FHoverFont,
        .BkHoverColor = FBkHoverColor,
        .bkColor = FbkColor,
        .TagA = FTagA,
        .InPlainTextMode = FInPlainTextMode,
        .TagFont = FTagFont,
        .aUrl = FaUrl,
        .DeltaFontH = FDeltaFontH,
        .DeltaBR = FDeltaBR,
        .Tab = FTab,
        .aX = FaX,
        .aY = FaY,
        .TagsApplied = FTagsApplied };
}

void TzkHTMLText::BackToState(const TRunState& s)
{
    // Most lines of a caption hold no tag: then nothing has changed.
    if (s.TagsApplied != FTagsApplied)
        PutState(s);
}

void TzkHTMLText::PutState(const TRunState& s)
{
    FCanvas->Font = s.Font;
    FCanvas->Fill = s.Fill;
    FCanvas->Stroke = s.Stroke;
    FFont = s.SlotFont;
    FFill = s.SlotFill;
    FStroke = s.SlotStroke;
    FTextColor = s.TextColor;
    FHoverTextColor = s.HoverTextColor;
    FHoverFillBkcolor = s.HoverFillBkcolor;
    FFillBkcolor = s.FillBkcolor;
    FHoverFont = s.HoverFont;
    FBkHoverColor = s.BkHoverColor;
    FbkColor = s.bkColor;
    FTagA = s.TagA;
    FInPlainTextMode = s.InPlainTextMode;
    FTagFont = s.TagFont;
    FaUrl = s.aUrl;
    FDeltaFontH = s.DeltaFontH;
    FDeltaBR = s.DeltaBR;
    FTab = s.Tab;
    FaX = s.aX;
    FaY = s.aY;
}

bool TzkHTMLText::Insert(int32_t Index, QString Text, bool LayoutBreak)
{
    if (FInsertBudget <= 0)
        return false;
    --FInsertBudget;
    TzkWordTag e;
    e.Text = std::move(Text);
    e.LayoutBreak = LayoutBreak;
    FWordTagList.insert(Index, std::move(e));
    return true;
}

QString TzkHTMLText::LinkTag() const { return QStringLiteral("<a href=\"") + FaUrl + QStringLiteral("\">"); }

void TzkHTMLText::InsertBreak(int32_t Index)
{
    QString word = std::move(FWordTagList[Index].Text);
    FWordTagList[Index].Text = QStringLiteral(" ");
    int32_t at = Index + 1;
    if (!FTagFont.isEmpty()) {
        Insert(at++, QStringLiteral("</font>"));
        Insert(at++, QStringLiteral("<br>"), true);
        Insert(at++, FTagFont);
    } else if (FTagA) {
        Insert(at++, QStringLiteral("</a>"));
        Insert(at++, QStringLiteral("<br>"), true);
        Insert(at++, LinkTag());
    } else {
        Insert(at++, QStringLiteral("<br>"), true);
    }
    Insert(at, std::move(word));
}

bool TzkHTMLText::IsBreakEntry(int32_t Index) const
{
    const TzkWordTag& e = FWordTagList[Index];
    if (e.LayoutBreak)
        return true;
    if (FInPlainTextMode || !e.Text.startsWith(QLatin1Char('<')) || !e.Text.endsWith(QLatin1Char('>')))
        return false;
    const QString tag = zkLower(e.Text);
    if (tag.contains(QLatin1String("plaintext>")))
        return false;
    if (tag.contains(QLatin1String("<br")))
        return true;
    if (tag.contains(QLatin1String("<img")))
        return false;
    for (const char* h : { "<h1", "<h2", "<h3", "<h4", "<h5", "<h6" })
        if (tag.contains(QLatin1String(h)))
            return true;
    return false;
}

double TzkHTMLText::CurrentX() const { return FMeasuring ? FLineEndWordX : x; }

double TzkHTMLText::WidthOver(const QString& Text, double Room)
{
    if (Text.size() <= WidthPiece)
        return FCanvas->TextWidth(Text);
    // A prefix wider than the room decides as well as the whole word would.
    const double prefix = FCanvas->TextWidth(Text.left(WidthPiece));
    return prefix > Room ? prefix : FCanvas->TextWidth(Text);
}

int32_t TzkHTMLText::CutLength(const QString& Word, double Room)
{
    // The longest prefix that fits the room, at least one character so a
    // line always takes something and the layout ends. Widths grow with the
    // prefix, so a doubling search then a halving one finds it.
    const int32_t len = static_cast<int32_t>(Word.size());
    auto fits = [&](int32_t n) { return FCanvas->TextWidth(Word.left(n)) <= Room; };
    int32_t lo = 0;
    int32_t hi = len + 1;
    for (int32_t k = 1; k <= len; k *= 2) {
        if (!fits(k)) {
            hi = k;
            break;
        }
        lo = k;
        if (k > len / 2) {
            if (fits(len))
                lo = len;
            else
                hi = len;
            break;
        }
    }
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid;
    }
    int32_t n = std::max(lo, 1);
    // Never split a surrogate pair.
    if (n < len && Word[n].isLowSurrogate())
        n = n > 1 ? n - 1 : n + 1;
    return std::min(n, len);
}

void TzkHTMLText::CollectLineMetrics(int32_t From, const TRunState& LineStart)
{
    FMaxAscent = 0;
    FMaxHeight = 0;
    for (int32_t j = From; j < FWordTagList.size(); ++j) {
        const int32_t kind = DoTag(FWordTagList[j].Text, j);
        if (kind == zkKindBreak)
            break;
        if (kind == zkKindText && FWordTagList[j].Info) {
            FMaxAscent = std::max<double>(FMaxAscent, FWordTagList[j].Info->FAscent);
            FMaxHeight = std::max<double>(FMaxHeight, FWordTagList[j].Info->FHeight - FMaxAscent);
        } else if (kind == zkKindPicture) {
            FMaxHeight = std::max<double>(FMaxHeight, FImgHeight);
        }
    }
    BackToState(LineStart);
}

bool TzkHTMLText::DoLine(int32_t First)
{
    const double S = FStaticLineHeight;
    const double right = FRect.Right;
    double L0 = FRect.Left + (FCurLine == 1 ? FIndent1 : FIndent);
    const double Y0 = FThisLineY;
    FLineEndWordX = L0;

    FLineStartStyle = FCanvas->Font;
    FLineStartFontName = FCanvas->Font.family();
    FLineStartFontSize = zkFontPixelSize(FCanvas->Font);
    FLineStartPlainTextMode = FInPlainTextMode;
    // The slot of font and heading tags is not written here: a font or
    // heading closed on a later line (a heading tag always ends its line)
    // returns to the state before it opened, not to that line's start.
    const TRunState lineStart = TakeState();
    FMaxHeight = S;

    // Measure pass.
    bool ended = false;
    FMeasuring = true;
    int32_t i = First;
    auto size = [this] { return FWordTagList.size(); };
    if (i >= size())
        ended = true;
    while (!ended) {
        FWordTagList[i].Info = TInfoLine {};
        const int32_t kind = DoTag(FWordTagList[i].Text, i);
        if (kind == zkKindBreak) {
            if (FLineWordCount == 0 && i != 0)
                FThisLineY = (FzkFlags & czkEmptyLineHeight) ? Y0 + FMaxHeight : Y0 + Round(S * FLeading);
            FLineEndWordTagIdx = i;
            ended = i == size() - 1;
            break;
        }
        if (kind == zkKindFormat || kind == zkKindUnknown) {
            if (FTagBreak && i != size() - 1)
                Insert(i + 1, QStringLiteral("<br>"), true);
        } else if (kind == zkKindText && (FzkFlags & czkFirstWordBlock) && FCurLine == 1 && FLineWordCount == 0) {
            if (!(FzkFlags & czkMeasureOnly)) {
                const TRectF box { double(FRect.Left), FThisLineY, right, double(FRect.Bottom) };
                if (FbkColor)
                    FCanvas->FillRect(box, FFillBkcolor);
                FCanvas->DrawText(box, zkTrim(FWordTagList[i].Text), FTextColor, false, true);
            }
            FWordTagList.erase(i);
            ++FLineWordCount;
            if (i >= size()) {
                ended = true;
                break;
            }
            continue;
        } else if (kind == zkKindText) {
            double w = WidthOver(FWordTagList[i].Text, right - FLineEndWordX) + 2;
            if (FLineEndWordX + w > right) {
                const bool inFontOrLink = !FTagFont.isEmpty() || FTagA;
                if (inFontOrLink && FLineWordCount > 0 && FInsertBudget >= 5 && HasInnerBlank(FWordTagList[i].Text)) {
                    // The word moves whole to the next line, the font or link
                    // closed before the break and opened again after it.
                    InsertBreak(i);
                    w = FCanvas->TextWidth(QStringLiteral(" "));
                } else if (FInsertBudget >= 2) {
                    const int32_t n = CutLength(FWordTagList[i].Text, right - FLineEndWordX);
                    if (n < FWordTagList[i].Text.size()) {
                        // The rest keeps the word's own buffer: dropping
                        // characters from the front of a string nobody else
                        // holds only moves its start, so a long word cut over
                        // many lines is not copied again on every line.
                        QString rest = std::move(FWordTagList[i].Text);
                        FWordTagList[i].Text = rest.left(n);
                        rest.remove(0, n);
                        Insert(i + 1, QStringLiteral("<br>"), true);
                        Insert(i + 2, std::move(rest));
                    }
                }
            }
            ++FWordCount;
            ++FLineWordCount;
            FLineEndWordX += w;
            TRectF r;
            float a = 0, d = 0, cap = 0, xh = 0;
            FCanvas->GetTextMetrics(FWordTagList[i].Text, r, a, d, cap, xh);
            const double hw = std::max<double>(xh, S);
            FWordTagList[i].Info = TInfoLine { a, static_cast<float>(hw) };
            FMaxAscent = std::max<double>(FMaxAscent, a);
            FMaxHeight = std::max(FMaxHeight, hw - FMaxAscent);
            FThisLineY = std::max<double>(FThisLineY, Round(Y0 + hw - Round(FMaxAscent - a)));
        } else if (kind == zkKindPicture) {
            ++FWordCount;
            ++FLineWordCount;
            FLineEndWordX += FImgWidth;
            FThisLineY = Y0 + FImgHeight + 4;
            FMaxHeight = std::max<double>(FMaxHeight, FImgHeight);
            FWordTagList[i].Info = TInfoLine { 0, static_cast<float>(FImgHeight) };
            if (FTagBreak) {
                if (FTagA && FInsertBudget >= 3) {
                    Insert(i + 1, QStringLiteral("</a>"));
                    Insert(i + 2, QStringLiteral("<br>"), true);
                    Insert(i + 3, LinkTag());
                } else {
                    Insert(i + 1, QStringLiteral("<br>"), true);
                }
            }
        }
        FLineEndWordTagIdx = i;
        ++i;
        if (i >= size()) {
            ended = true;
            break;
        }
        // Look ahead: an entry that would end past the box right goes to the
        // next line. Not where a break follows anyway (before a break, after a
        // narrowed picture): that would leave an empty line.
        if (!(kind == zkKindPicture && FTagBreak) && !IsBreakEntry(i)
            && WidthOver(FWordTagList[i].Text, right - FLineEndWordX) + FLineEndWordX > right)
            Insert(i, QStringLiteral("<br>"), true);
    }
    FMeasuring = false;

    // Back to the state at the line start, so the line is drawn as measured.
    BackToState(lineStart);
    double ax = L0;
    if (FzkFlags & czkAlignRight)
        ax = L0 + (right - FLineEndWordX);
    else if (FzkFlags & czkAlignCenter)
        ax = L0 + Round((right - FLineEndWordX) / 2);
    if (ax > L0)
        L0 = Round(ax);
    CollectLineMetrics(First, lineStart);
    y = FThisLineY;
    x = L0;

    // Draw pass.
    const bool draw = !(FzkFlags & czkMeasureOnly);
    const int32_t last = std::min(FLineEndWordTagIdx, size() - 1);
    for (int32_t j = First; j <= last; ++j) {
        const QString& entry = FWordTagList[j].Text;
        const int32_t kind = DoTag(entry, j);
        if (kind == zkKindText && !entry.isEmpty()) {
            const double w = Round(FCanvas->TextWidth(entry)) + 2;
            TRectF r;
            float a = 0, d = 0, cap = 0, xh = 0;
            FCanvas->GetTextMetrics(entry, r, a, d, cap, xh);
            double h = r.Height();
            if (h < 11)
                h = 24;
            if (draw) {
                const double top = FThisLineY + FMaxAscent - a;
                TRectF box { x, top, x + w, top + h + FDeltaFontH };
                TAlphaColor color = FTextColor;
                if (j == FHitID) {
                    if (FBkHoverColor)
                        FCanvas->FillRect(box, FHoverFillBkcolor);
                    color = FHoverTextColor;
                } else if (FbkColor) {
                    FCanvas->FillRect(box, FFillBkcolor);
                }
                box.Bottom -= FDeltaFontH;
                FCanvas->DrawText(box, entry, color, true, false);
            }
            x += w;
            FMaxHeight = std::max(FMaxHeight, h - (FMaxAscent - a));
        } else if (kind == zkKindPicture) {
            if (FDrawGraphic) {
                QImage gfx;
                FDrawGraphic(FImgSrc, gfx, Round(x), Round(FThisLineY - FImgHeight), FImgWidth, FImgHeight);
                if (!gfx.isNull() && draw)
                    FCanvas->DrawBitmap(gfx, TRectF { x, FThisLineY - FImgHeight, x + FImgWidth, FThisLineY });
            }
            x += FImgWidth;
            FThisLineY -= FMaxHeight;
            FMaxHeight = std::max<double>(FMaxHeight, FImgHeight);
            FMaxAscent = std::max<double>(FMaxAscent, FImgHeight);
        } else if (kind == zkKindTab) {
            x = FRect.Left + FTab;
        } else if (kind == zkKindBreak) {
            x = L0;
            FThisLineY = FThisLineY + FMaxHeight - 10 + FDeltaBR;
            FDeltaBR = 0;
            // The next line has not been measured yet, so none of its entries
            // has metrics to collect: the line starts from no ascent, and its
            // measure pass sets the height. Interpreting its entries here would
            // run to the next break already in the list (for a text without
            // breaks, its whole rest on every line) and report their areas
            // once per line before.
            FMaxAscent = 0;
            FMaxHeight = 0;
            break;
        }
    }
    return ended;
}

void TzkHTMLText::DrawLines()
{
    FThisLineY = FRect.Top;
    for (;;) {
        const int32_t first = FLineEndWordTagIdx + 1;
        if (DoLine(first))
            break;
        // Each line ends at an entry at or after its first; a line that took
        // nothing would be measured again for ever.
        if (FLineEndWordTagIdx < first)
            break;
        ++FCurLine;
        FLineEndWordX = 0;
        FLineWordCount = 0;
    }
    FRect.Bottom = Round(FThisLineY + FMaxHeight);
}

bool HTMLDraw(TzkHTMLCanvas& Canvas, const QString& HTML, bool RightToLeft, double Scale, int32_t HitID,
    const TGetAreaAnchor& AreaAnchor, const TGetDrawGraphic& DrawGraphic, int32_t Indent1, int32_t Indent,
    double Leading, uint32_t Flags, TRect& Rect)
{
    if (zkTrim(HTML).isEmpty()) {
        Rect.Bottom = Rect.Top;
        return false;
    }
    TzkHTMLText run(HTML, RightToLeft);
    run.Start(Canvas, Scale, HitID, AreaAnchor, DrawGraphic, Indent1, Indent, Leading, Flags, Rect);
    run.DrawLines();
    Rect.Bottom = run.Rect().Bottom;
    return run.CanCache();
}
