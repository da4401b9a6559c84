// TqvtXML: a small event-driven XML tokenizer. It builds no tree: it walks a
// text once and calls DoText for each run of character data and DoTag for
// each tag with its attributes; subclasses (the GPX and KML importers, the
// traffic and address readers) keep whatever state they need.
//
// It is lenient on purpose: it knows no document structure, checks no
// nesting and never fails. Malformed input yields odd callbacks, never an
// error. Its habits, which the importers rely on:
//   - an end tag is delivered as its name with the leading "/" ("/wpt");
//   - an empty-element tag ("<a x='1'/>") is delivered once, with no end tag
//     (NodeEmpty tells it apart);
//   - "<?xml ...?>" is delivered as the tag "xml";
//   - a comment ("<!-- x -->") is delivered as character data beginning with
//     "!--" and ending with its two closing hyphens, joined to the text that
//     follows it up to the next tag;
//   - a CDATA section is delivered as character data, unchanged;
//   - character data made only of blanks is never delivered;
//   - no entity of a document type is ever expanded: only the fixed entities
//     of NodeText are decoded, so a document cannot make the reader grow.
//
// Tokenizer states: esText (reading character data) -> "<" -> esTag (reading
// the tag name) -> blank -> esParam (reading attribute text) -> ">" -> esText.
// The state lives in the object between calls, so LoadFromStream can let a
// tag or a text span lines; every entry point resets it first.
#pragma once

#include "uqvMapUtil_stream.h"
#include "uqvMapUtil_text.h"

#include <QString>
#include <QStringView>
#include <atomic>
#include <memory>

enum TqvtState { esText, esTag, esParam };

class TqvtXML : public TObject {
public:
    TqvtXML();
    ~TqvtXML() override;
    TqvtXML(const TqvtXML&) = delete;
    TqvtXML& operator=(const TqvtXML&) = delete;

    // Name of the tag being delivered ("/name" for an end tag).
    const QString& NodeTag() const { return FTag; }
    // Character data being delivered, XML entities decoded.
    QString NodeText() const;
    // One "name=value" line per attribute of the tag being delivered (split
    // when first asked for, while UseParam is on).
    const TStringList& NodeParams() const;
    // The attribute text of the tag being delivered, as it stood (with
    // UseParam on, without the final "/" or "?").
    const QString& NodeParamText() const { return FParams; }
    // Value of the attribute called name (ASCII case ignored), empty when none.
    QString ParamValue(const QString& name) const;
    // The same value as a view: into the attribute text (valid until the
    // next tag) while UseParam is on, else into holder.
    QStringView ParamView(const QString& name, QString& holder) const;
    // The tag being delivered was an empty-element tag ("<a/>" with
    // attributes); told with UseParam on or off.
    bool NodeEmpty() const { return FTagEmpty; }

    const QString& Xml() const { return FLine; }
    // Stores text as the buffer and tokenizes it whole.
    void setXml(const QString& value);
    // Reads an existing file whole as UTF-8 and tokenizes it; a missing file
    // does nothing.
    void LoadFromFile(const QString& filename);
    // Reads the stream from its position as UTF-8, line by line; each line,
    // without its line break, is tokenized with the state carried over, so a
    // tag or a text may span lines (a text is joined without the break).
    void LoadFromStream(TMemoryStream& stream);

    bool UseParam() const { return FUseParam; }
    void setUseParam(bool value) { FUseParam = value; }
    // A flag another thread may raise to end the walk early (nullptr: none).
    void setAbortFlag(const std::atomic<bool>* flag) { FAbort = flag; }

protected:
    // A non-empty run of character data is ready in NodeText.
    virtual void DoText() { }
    // A complete tag is ready in NodeTag and NodeParams.
    virtual void DoTag() { }
    // Whether the character data after the last tag matters to the reader:
    // asked before each piece of it is gathered; a piece it does not want
    // is skipped uncopied (its comments and CDATA sections are still
    // gathered). A reader answers false only where DoText would ignore the
    // text.
    virtual bool WantsText() const { return true; }

private:
    void Reset();
    void Tokenize();
    void ReadTagName();
    void ReadParams();
    void DeliverText();
    void DeliverTag();
    void SplitParams() const;

    QString FTag; // name of the tag being read
    QString FText; // character data gathered since the last delivery
    QString FParams; // raw attribute text of the tag being read
    QString FLine; // the buffer being tokenized
    std::unique_ptr<TStringList> FLParams; // the split attributes (NodeParams)
    qsizetype FOffset = 0; // next character of FLine to examine (0-based)
    qsizetype FLen = 0; // length of FLine
    bool FUseParam = true; // attributes are split for each tag
    bool FTagCDATA = false; // the tag being read opened a CDATA section
    bool FTagEmpty = false; // the delivered tag ended with "/"
    mutable bool FParamsSplit = false; // FLParams holds the attributes of the current tag
    TqvtState FState = esText;
    const std::atomic<bool>* FAbort = nullptr;
};
