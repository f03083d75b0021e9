#include "poifiles/PoiXml.h"

#include "common/Error.h"
#include "common/Translator.h"
#include "poifiles/PoiText.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <expat.h>

namespace ardelon::poixml {

std::string_view localName(std::string_view name) {
    std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct XmlStream::State {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    int depth = 0;
    // The element whose text is collected (0: none), the line it starts on, and the
    // run of character data being added to its text.
    int captureDepth = 0;
    long long captureLine = 0;
    ElementText captured;
    bool inRun = false;
    bool runIsSpace = true;
    std::size_t runStart = 0;
    bool inCdata = false;
    bool nested = false; // the handler collects the text of inner elements too
    bool listening = false;
    int listenUntil = 0; // the depth whose end switches text off again
    std::exception_ptr error;

    bool collecting() const {
        return captureDepth != 0 && (depth == captureDepth || (nested && depth > captureDepth)) && !error;
    }

    long long line() const { return static_cast<long long>(XML_GetCurrentLineNumber(parser)); }

    void fail(std::exception_ptr e) {
        if (!error)
            error = std::move(e);
        XML_StopParser(parser, XML_FALSE);
    }

    // Runs a handler call; an exception ends the parse and is thrown again by feed().
    template <typename F> void guarded(F&& f) {
        try {
            f();
        } catch (const FieldTooLongHere&) {
            try {
                poitext::fieldTooLongInLine(line());
            } catch (...) {
                fail(std::current_exception());
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // A run of white space alone is no text: it is taken back out.
    void endRun() {
        if (!inRun)
            return;
        if (runIsSpace && !nested)
            captured.text.resize(runStart);
        else
            ++captured.segments;
        inRun = false;
    }

    void append(const char* s, std::size_t n, bool maybeSpace) {
        if (!inCdata && !inRun) {
            inRun = true;
            runIsSpace = true;
            runStart = captured.text.size();
        }
        if (!inCdata && runIsSpace && maybeSpace)
            runIsSpace = std::all_of(s, s + n, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
        else if (!inCdata)
            runIsSpace = false;
        if (captured.text.size() + n > poitext::kMaxFieldBytes) {
            const long long at = captureLine;
            guarded([at] { poitext::fieldTooLongInLine(at); });
            return;
        }
        captured.text.append(s, n);
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* s = static_cast<State*>(data);
        if (s->error)
            return;
        if (s->collecting()) {
            s->endRun();
            s->captured.hasElements = true;
        }
        ++s->depth;
        bool collect = false;
        s->guarded([&] { collect = s->handler->startElement(name, attributes, s->depth); });
        if (collect && s->captureDepth == 0 && !s->error) {
            if (!s->listening)
                s->listenToText(true);
            s->listenUntil = s->depth - 1;
            s->captureDepth = s->depth;
            s->captureLine = s->line();
            s->captured.text.clear();
            s->captured.segments = 0;
            s->captured.hasElements = false;
            s->inRun = false;
        }
    }

    static void XMLCALL onEnd(void* data, const XML_Char*) {
        auto* s = static_cast<State*>(data);
        if (s->error)
            return;
        ElementText* text = nullptr;
        if (s->captureDepth == s->depth) {
            s->endRun();
            s->captureDepth = 0;
            text = &s->captured;
        }
        s->guarded([&] { s->handler->endElement(s->depth, text); });
        // Text is listened to from the first collected element until its parent ends, so
        // the siblings of a record (a name, a description) share one switch on and off.
        if (s->listening && s->depth == s->listenUntil)
            s->listenToText(false);
        --s->depth;
    }

    static void XMLCALL onCharacters(void* data, const XML_Char* text, int length) {
        auto* s = static_cast<State*>(data);
        if (s->collecting())
            s->append(text, static_cast<std::size_t>(length), true);
    }

    static void XMLCALL onCdataStart(void* data) {
        auto* s = static_cast<State*>(data);
        if (s->collecting()) {
            s->endRun();
            ++s->captured.segments; // even an empty section is a text node of its own
        }
        s->inCdata = true;
    }

    static void XMLCALL onCdataEnd(void* data) { static_cast<State*>(data)->inCdata = false; }

    // Comments and processing instructions are dropped, but they end a run of text.
    static void XMLCALL onComment(void* data, const XML_Char*) {
        auto* s = static_cast<State*>(data);
        if (s->collecting())
            s->endRun();
    }
    static void XMLCALL onInstruction(void* data, const XML_Char*, const XML_Char*) { onComment(data, nullptr); }

    // With a default handler, expat passes references to declared entities through
    // unexpanded: in content they are kept as the text they are written as.
    static void XMLCALL onDefault(void* data, const XML_Char* text, int length) {
        auto* s = static_cast<State*>(data);
        if (length > 0 && text[0] == '&' && s->collecting() && !s->inCdata)
            s->append(text, static_cast<std::size_t>(length), false);
    }

    // Text matters only inside an element being collected: elsewhere expat is not asked
    // to report it, which spares a call for every stretch of indentation in a file.
    // The default handler stays unset outside, so declared entities stay unexpanded
    // there too (they are dropped).
    void listenToText(bool on) {
        listening = on;
        XML_SetCharacterDataHandler(parser, on ? onCharacters : nullptr);
        XML_SetCdataSectionHandler(parser, on ? onCdataStart : nullptr, on ? onCdataEnd : nullptr);
        XML_SetCommentHandler(parser, on ? onComment : nullptr);
        XML_SetProcessingInstructionHandler(parser, on ? onInstruction : nullptr);
        XML_SetDefaultHandler(parser, on ? onDefault : nullptr);
        inCdata = false;
    }

    [[noreturn]] void raise() {
        if (error)
            std::rethrow_exception(error);
        throw Error(fmt(tr("XML error in line %d: %s"), static_cast<int>(line()),
                        std::string(XML_ErrorString(XML_GetErrorCode(parser)))));
    }
};

XmlStream::XmlStream(XmlHandler& handler) : m_state(new State) {
    // The text is already decoded: whatever the declaration claims, it is UTF-8 now.
    m_state->parser = XML_ParserCreate("UTF-8");
    if (!m_state->parser) {
        delete m_state;
        throw std::bad_alloc();
    }
    m_state->handler = &handler;
    m_state->nested = handler.collectsNestedText();
    XML_Parser p = m_state->parser;
    XML_SetUserData(p, m_state);
    XML_SetElementHandler(p, State::onStart, State::onEnd);
    // Setting the default handler (not the expanding kind), even to none, is what turns
    // the expansion of declared entities off; it is switched on with the text handlers.
    XML_SetDefaultHandler(p, nullptr);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
    XML_ParserFree(m_state->parser);
    delete m_state;
}

void XmlStream::feed(std::string_view utf8) {
    while (!utf8.empty()) {
        const std::size_t n = std::min<std::size_t>(utf8.size(), INT_MAX / 2);
        if (XML_Parse(m_state->parser, utf8.data(), static_cast<int>(n), XML_FALSE) != XML_STATUS_OK)
            m_state->raise();
        utf8.remove_prefix(n);
    }
}

void XmlStream::finish() {
    if (XML_Parse(m_state->parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        m_state->raise();
}

void readXml(std::string_view bytes, const TextCodec& codec, XmlHandler& handler, Progress& progress,
             const std::string* decoded) {
    progress.setMaximum(static_cast<long long>(bytes.size()));
    XmlStream stream(handler);
    if (decoded) {
        stream.feed(*decoded);
    } else {
        poitext::decodeInPieces(bytes, codec, false, [&](std::string_view text, std::size_t end) {
            stream.feed(text);
            progress.setPosition(static_cast<long long>(end));
        });
    }
    stream.finish();
    progress.setPosition(static_cast<long long>(bytes.size()));
}

} // namespace ardelon::poixml
