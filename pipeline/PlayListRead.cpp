#include "pipeline/PlayListRead.h"

#include <malloc.h>
#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/LogFile.h"
#include "app/XmlParsingText.h"
#include "pipeline/PlayListFile.h"
#include "platform/SafeFile.h"
#include "platform/Utf16.h"

namespace fs = std::filesystem;

namespace {

template <typename... Args>
std::string Formatted(const char* format, Args... args) {
    char line[1024];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

std::atomic<size_t> piecesFromForTests{0};
std::atomic<size_t> itemsAParseForTests{0};
std::atomic<int> failingThreadStartsForTests{0};

size_t PiecesFrom() {
    const size_t bytes = piecesFromForTests.load();
    return bytes ? bytes : PlayListRead::kPiecesFrom;
}

size_t ItemsAParse() {
    const size_t items = itemsAParseForTests.load();
    return items ? items : PlayListRead::kItemsAParse;
}

// Empty when the parser can take the text safely and promptly; else the line telling why not.
// With `items`, notes where the items start.
std::string CheckForTheParser(const std::string& path, std::string_view parsed, XmlChildStarts* items) {
    const XmlTextCheck check =
        CheckXmlText(parsed, PlayListFile::kMaxNesting, PlayListFile::kMaxAttributes, /*utf8=*/true, items);
    switch (check.result) {
    case XmlTextCheck::Result::Fits:
        return "";
    case XmlTextCheck::Result::TooDeep:
        return Formatted("The playlist \"%s\" is refused: its elements nest deeper than %d levels (at byte %zu).\n",
                         path.c_str(), PlayListFile::kMaxNesting, check.offset);
    case XmlTextCheck::Result::TooManyAttributes:
        return Formatted("The playlist \"%s\" is refused: an element has more than %d attributes (at byte %zu).\n",
                         path.c_str(), PlayListFile::kMaxAttributes, check.offset);
    }
    return "The playlist \"" + path + "\" is refused.\n";
}

// Threads a read may work with at once: one for every two cores up to 8, as a layer reads
// its two lists at once (more threads than cores only made each wait for the others' page
// faults).
size_t MostThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 2, 8); }

// Into how many pieces a text of `bytes` is parsed: each of half the size parsed in pieces at
// least.
size_t PieceCount(size_t bytes) {
    return std::clamp<size_t>(bytes / std::max<size_t>(PiecesFrom() / 2, 1), 1, MostThreads());
}

// A thread running `run(args...)`; std::system_error when none is to be had (the user's or
// the system's limit on threads reached), as when a test asks for that.
template <typename Run, typename... Args>
std::jthread StartedThread(Run&& run, Args&&... args) {
    int failing = failingThreadStartsForTests.load();
    while (failing > 0)
        if (failingThreadStartsForTests.compare_exchange_weak(failing, failing - 1))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "a thread start that was made to fail");
    return std::jthread(std::forward<Run>(run), std::forward<Args>(args)...);
}

// Runs make(0) .. make(count - 1), all but the first on threads of their own, joined before
// it returns (or here, when no thread is to be had).
template <typename Make>
void SideBySide(size_t count, const Make& make) {
    std::vector<std::jthread> threads;
    for (size_t at = 1; at < count; ++at) {
        try {
            threads.push_back(StartedThread(make, at));
        } catch (const std::system_error&) {
            make(at);
        }
    }
    make(0);
}

// Where the content of the items' element is cut into `count` pieces: at the child starting
// nearest after each count-th of the content, none twice.
std::vector<size_t> PieceStarts(const XmlChildStarts& items, size_t count) {
    std::vector<size_t> cuts{items.contentBegin};
    const size_t length = items.contentEnd - items.contentBegin;
    auto next = items.starts.begin();
    for (size_t piece = 1; piece < count; ++piece) {
        const size_t wanted = items.contentBegin + length * piece / count;
        next = std::lower_bound(next, items.starts.end(), std::max(wanted, cuts.back() + 1));
        if (next == items.starts.end()) break;
        cuts.push_back(*next);
    }
    cuts.push_back(items.contentEnd);
    return cuts;
}

}  // namespace

void PlayListRead::SetPiecesFromForTests(size_t bytes) { piecesFromForTests = bytes; }
void PlayListRead::SetItemsAParseForTests(size_t items) { itemsAParseForTests = items; }
void PlayListRead::FailThreadStartsForTests(int count) { failingThreadStartsForTests = count; }

PlayListRead::PlayListRead(std::string path, CPlayList* makeItemsFor)
    : path_(std::move(path)), makeItemsFor_(makeItemsFor) {
    try {
        thread_ = StartedThread([this] {
            Read();
            read_.set_value();
            releasedFuture_.wait();
            if (documents_.empty()) return;
            items_ = {};
            documents_.clear();
            // The document's nodes are small, and the allocator keeps such freed pieces for
            // reuse rather than giving their pages back: a long list's would stay resident.
            malloc_trim(0);
            fences_.clear();
        });
    } catch (const std::system_error& error) {
        // No thread to be had: the file is read here, as a piece whose thread cannot start is
        // parsed by the thread that wanted it, and Release lets the document go here too.
        g_LogFile.PrintLevel(0, "The playlist \"%s\" is read without a thread of its own: %s.\n", path_.c_str(),
                             error.what());
        Read();
        read_.set_value();
    }
}

PlayListRead::PlayListRead(std::string path, std::string text, CPlayList* makeItemsFor)
    : path_(std::move(path)), makeItemsFor_(makeItemsFor) {
    Parse(text);
    read_.set_value();
}

PlayListRead::~PlayListRead() { Release(); }

void PlayListRead::Read() {
    std::error_code error;
    const fs::file_status status = fs::status(path_, error);
    if (!fs::exists(status)) {
        missing_ = true;  // nothing stored yet
        return;
    }
    if (!fs::is_regular_file(status)) {
        refusal_ = "it is not a regular file";
        return;
    }
    const uintmax_t size = fs::file_size(path_, error);
    if (!error && size > PlayListFile::kMaxFileBytes) {
        refusal_ = "it holds " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(PlayListFile::kMaxFileBytes) + " a playlist file may hold";
        return;
    }
    std::string text;
    errno = 0;
    if (!platform::ReadWholeFile(path_, text, PlayListFile::kMaxFileBytes)) {
        refusal_ = std::string("it could not be read (") + (errno ? std::strerror(errno) : "it changed while read") + ")";
        return;
    }
    Parse(text);
}

void PlayListRead::Parse(std::string& text) {
    const char* why = "it is not UTF-8 XML with a PlayList root within the reader's limits";
    // The parser trusts the lengths that UTF-8 lead bytes announce and reads past the end of a
    // text whose last character is cut short; a text that is not UTF-8 is refused whole.
    if (!platform::IsValidUtf8(text)) {
        refusal_ = why;
        return;
    }
    // The parser reads up to the first NUL.
    const std::string_view parsed(text.c_str());
    XmlChildStarts items;
    items.root = "PlayList";
    items.parent = "PlayListItems";
    items.child = "PlayListItem";
    checkLine_ = CheckForTheParser(path_, parsed, parsed.size() >= PiecesFrom() ? &items : nullptr);
    if (!checkLine_.empty()) {
        refusal_ = why;
        return;
    }
    if (!MakeInPieces(text, items) && !ParseInPieces(text, items)) documents_.push_back(Parsed(text));
    // The text is not needed once parsed.
    std::string().swap(text);
    // Items made a few at a time are made only when every few was parsed.
    const bool failed = (madeInPieces_ && !made_) ||
                        std::any_of(documents_.begin(), documents_.end(), [](const auto& each) { return each->Error(); });
    root_ = failed ? nullptr : documents_.front()->FirstChildElement("PlayList");
    if (!root_) {
        refusal_ = why;
        documents_.clear();
        fences_.clear();
        made_.reset();
        return;
    }
    if (madeInPieces_) return;
    // The PlayListItem elements from the first on, with whatever elements follow them.
    auto addItems = [this](const TiXmlElement* parent) {
        for (const TiXmlElement* element = parent ? parent->FirstChildElement() : nullptr; element;
             element = element->NextSiblingElement())
            if (!items_.empty() || element->ValueStr() == "PlayListItem") items_.push_back(element);
    };
    if (documents_.size() == 1) addItems(root_->FirstChildElement("PlayListItems"));
    for (size_t piece = 1; piece < documents_.size(); ++piece)
        addItems(documents_[piece]->FirstChildElement("PlayListItems"));
    if (makeItemsFor_) made_ = MakeItems();
}

// The root's document is parsed from the text without the items' content, each piece of that
// content as the content of a PlayListItems element of its own: the parser reads each piece as
// it reads it within the whole, since each starts where an item starts, so the pieces hold the
// items the whole would and one of them fails where the whole would fail.
bool PlayListRead::ParseInPieces(std::string& text, const XmlChildStarts& items) {
    if (!items.found || items.starts.empty()) return false;
    const std::string_view parsed(text.c_str());
    const std::vector<size_t> cuts = PieceStarts(items, PieceCount(parsed.size()));
    if (cuts.size() < 3) return false;
    // The texts to parse: the root's, then each piece's. The whole text is let go before the
    // parse, and each piece's text once parsed, so that no more than one copy is held.
    std::vector<std::string> texts{std::string(parsed.substr(0, items.contentBegin)) +
                                   std::string(parsed.substr(items.contentEnd))};
    for (size_t piece = 0; piece + 1 < cuts.size(); ++piece)
        texts.push_back("<PlayListItems>" + std::string(parsed.substr(cuts[piece], cuts[piece + 1] - cuts[piece])) +
                        "</PlayListItems>");
    std::string().swap(text);
    documents_.resize(texts.size());
    fences_.resize(texts.size());
    auto parse = [this, &texts](size_t at) {
        documents_[at] = Parsed(texts[at]);
        std::string().swap(texts[at]);
        // Each thread allocates from an arena of its own, and the allocator gives back the
        // free end of a thread's arena only beyond a threshold that grows with the largest
        // block freed (twice a list's text, say): a piece's document freed there would stay
        // resident for good. Held past the document, this block keeps the document's memory
        // from joining that free end, so that the trim after the release gives its pages back.
        fences_[at] = std::make_unique<char[]>(kFenceBytes);
    };
    // The root's document is parsed beside the first piece.
    SideBySide(texts.size() - 1, [&parse](size_t at) {
        parse(at + 1);
        if (at == 0) parse(0);
    });
    return true;
}

// The threads read the items a few hundred at a time: each few parsed as the content of a
// PlayListItems element of their own, made into items and let go before the thread's next,
// so that the nodes of one parse take the memory the last one gave back. Parsing the whole at
// once grew each thread's heap by a document's worth of pages, which the threads faulted in
// and mapped while waiting on one another, and held a second copy of the list until its end.
// As for the pieces above, each few start where an item starts, so the parser reads them as
// within the whole and one of them fails where the whole would fail.
bool PlayListRead::MakeInPieces(const std::string& text, const XmlChildStarts& items) {
    if (!makeItemsFor_ || !items.found || items.firstNamed >= items.starts.size()) return false;
    const std::string_view parsed(text.c_str());
    // The children before the first item are passed over, as Parse does; they and what comes
    // between them are parsed with the first few items.
    const size_t lead = items.firstNamed, count = items.starts.size() - lead;
    const size_t few = ItemsAParse(), fews = (count + few - 1) / few;
    const size_t threads = std::min(PieceCount(parsed.size()), fews / 2);
    if (threads < 2) return false;
    // Where the child at `index` starts, the content's end for the last.
    auto startOf = [&items](size_t index) {
        return index < items.starts.size() ? items.starts[index] : items.contentEnd;
    };
    // Each thread takes the next few not taken, so that one held up by the machine leaves its
    // share to the others.
    std::vector<std::unique_ptr<PlayListMadeItems>> made(fews);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::unique_ptr<TiXmlDocument> root;
    SideBySide(threads, [&](size_t thread) {
        if (thread == 0)
            root = Parsed(std::string(parsed.substr(0, items.contentBegin)) + std::string(parsed.substr(items.contentEnd)));
        for (size_t at = next++; at < fews && !failed; at = next++) {
            const size_t first = lead + at * few, last = std::min(first + few, lead + count);
            const size_t begin = at == 0 ? items.contentBegin : startOf(first);
            const std::unique_ptr<TiXmlDocument> document = Parsed(
                "<PlayListItems>" + std::string(parsed.substr(begin, startOf(last) - begin)) + "</PlayListItems>");
            const TiXmlElement* parent = document->FirstChildElement("PlayListItems");
            if (document->Error() || !parent) {
                failed = true;
                return;
            }
            std::vector<const TiXmlElement*> elements;
            elements.reserve(last - first);
            for (const TiXmlElement* element = parent->FirstChildElement(); element;
                 element = element->NextSiblingElement())
                if (!elements.empty() || at != 0 || element->ValueStr() == "PlayListItem") elements.push_back(element);
            made[at] = PlayListFile::MakeItems(*makeItemsFor_, path_, elements, int(first - lead));
        }
    });
    documents_.push_back(std::move(root));
    madeInPieces_ = true;
    if (!failed) made_ = PlayListFile::Joined(std::move(made));
    return true;
}

std::unique_ptr<PlayListMadeItems> PlayListRead::MakeItems() {
    const size_t count = std::clamp<size_t>(items_.size() / kItemsAPart, 1, MostThreads());
    std::vector<std::unique_ptr<PlayListMadeItems>> parts(count);
    SideBySide(count, [this, count, &parts](size_t part) {
        const size_t from = items_.size() * part / count, to = items_.size() * (part + 1) / count;
        parts[part] = PlayListFile::MakeItems(*makeItemsFor_, path_,
                                              std::span<const TiXmlElement* const>(items_).subspan(from, to - from),
                                              int(from));
    });
    return PlayListFile::Joined(std::move(parts));
}

std::unique_ptr<TiXmlDocument> PlayListRead::Parsed(const std::string& text) {
    auto document = std::make_unique<TiXmlDocument>();
    // No line and column for each node: keeping them took an eighth of a long list's read.
    document->SetTabSize(0);
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return document;
}

void PlayListRead::Wait() { readFuture_.wait(); }

const TiXmlElement* PlayListRead::Root() {
    Wait();
    return root_;
}

bool PlayListRead::Missing() {
    Wait();
    return missing_;
}

const std::string& PlayListRead::Refusal() {
    Wait();
    return refusal_;
}

const std::vector<const TiXmlElement*>& PlayListRead::Items() {
    static const std::vector<const TiXmlElement*> kNone;
    Wait();
    return releasedOnce_ ? kNone : items_;
}

bool PlayListRead::HoldsItemsFor(const CPlayList& list) {
    Wait();
    return !madeInPieces_ || (made_ && made_->list == &list);
}

std::unique_ptr<PlayListMadeItems> PlayListRead::TakeMadeItems(const CPlayList& list) {
    Wait();
    if (!made_ || made_->list != &list) return nullptr;
    return std::move(made_);
}

const std::string& PlayListRead::CheckLine() {
    Wait();
    return checkLine_;
}

void PlayListRead::Release() {
    if (releasedOnce_) return;
    releasedOnce_ = true;
    Wait();
    root_ = nullptr;
    if (thread_.joinable()) {
        released_.set_value();
        return;
    }
    items_ = {};
    documents_.clear();
    fences_.clear();
}

size_t PlayListRead::Documents() {
    Wait();
    return releasedOnce_ ? 0 : documents_.size();
}
