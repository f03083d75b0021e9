#pragma once

#include "common/Progress.h"
#include "common/TextCodec.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// What the GPX and KML readers share: a streaming XML parser (expat) that reports
// elements and collects the text of the elements a reader asks for, so a file of any
// size is read without a document tree in memory.
//
// Text is seen as a tree-building parser that drops white-space-only text would see it:
// an element's text is made of segments - runs of character data between markup, and
// CDATA sections - where a run of white space alone is no segment, and comments and
// processing instructions end a run. Only the five predefined entities and character
// references are expanded. A reference to an entity the document declares stays in the
// text as written (`&x;`), so a DOCTYPE can neither make the parser read another file
// nor blow a few bytes up into gigabytes.
namespace ardelon::poixml {

// The part of an element name after its prefix ("gpx:wpt" gives "wpt").
std::string_view localName(std::string_view name);
inline const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// The collected text of one element: its segments joined, how many there were, and
// whether the element also held child elements.
struct ElementText {
    std::string text;
    int segments = 0;
    bool hasElements = false;
    // Exactly one segment and nothing else: the text of a plain text-only element.
    bool isTextOnly() const { return segments == 1 && !hasElements; }
};

// Thrown by a handler for an attribute longer than a POI field may be; the stream turns it
// into the refusal naming the line.
struct FieldTooLongHere {};

// What a reader implements. Depth counts from 1 for the root element.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // `attributes` alternates names and values and ends with a null pointer. Return true
    // to have the element's text collected and handed to endElement.
    virtual bool startElement(const char* name, const char** attributes, int depth) = 0;
    // `text` is null unless startElement asked for it.
    virtual void endElement(int depth, ElementText* text) = 0;
    // True when a collected element's text includes that of the elements inside it, with
    // every run of white space kept (the paragraphs of a spreadsheet cell, whose styled
    // words sit in spans); false collects the element's own text, as records need it.
    virtual bool collectsNestedText() const { return false; }
};

// Feeds UTF-8 text to expat piece by piece, whatever the document's declaration says
// (our callers decode first). Errors, thrown as Error: text that is not well-formed
// ("XML error in line N: ..."), and a collected text longer than a POI field may be
// (the refusal names the element's line). An exception from the handler stops the parse
// and is passed on.
class XmlStream {
public:
    explicit XmlStream(XmlHandler& handler);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    void feed(std::string_view utf8);
    // The end of the document: throws for an unfinished one.
    void finish();

    struct State;

private:
    State* m_state;
};

// Reads a file's bytes through a handler: decoded with `codec` piece by piece, or taken
// from `decoded` when the caller already holds the whole decoded text. Progress runs over
// the bytes.
void readXml(std::string_view bytes, const TextCodec& codec, XmlHandler& handler, Progress& progress,
             const std::string* decoded = nullptr);

} // namespace ardelon::poixml
