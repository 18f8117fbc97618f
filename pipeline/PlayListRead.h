#pragma once
// A playlist file read, checked and parsed by TinyXML on a thread of its own, from the moment
// it is made: a layer starts the reads of all its lists at once, so that they are parsed side
// by side, and each reading thread makes its list's items too (see PlayListFile::MakeItems),
// which the GUI thread then only puts in the lists. Once the items are in, Release hands the
// document back to the reading thread, which lets it go meanwhile. A long file's items are
// parsed in pieces side by side, each on a thread of its own that ends before the read is done
// (see Parse); read for a list, they are parsed and made a few at a time instead (see
// MakeInPieces).
//
// Threads: made, asked and destroyed on one thread (the GUI thread); the reading runs on its
// own, and nothing it reads changes once it runs.
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CPlayList;
class TiXmlDocument;
class TiXmlElement;
struct PlayListMadeItems;
struct XmlChildStarts;

class PlayListRead {
public:
    // Starts reading the file at `path`; with `makeItemsFor`, the reading thread also makes
    // that list's items from what it parsed. The GUI thread changes nothing of the list until
    // it takes them (TakeMadeItems, which the list's Load does). When no thread can be started,
    // the file is read here, on the calling thread, with a log line.
    explicit PlayListRead(std::string path, CPlayList* makeItemsFor = nullptr);
    // Reads a file's contents, on the calling thread; `path` names the file.
    PlayListRead(std::string path, std::string text, CPlayList* makeItemsFor = nullptr);
    // Waits for the reading and for the document to be let go.
    ~PlayListRead();
    PlayListRead(const PlayListRead&) = delete;
    PlayListRead& operator=(const PlayListRead&) = delete;

    const std::string& Path() const { return path_; }
    // Each waits until the file is read. The PlayList root, or null when the file is not
    // there (Missing) or was refused: Refusal then says why, and CheckLine holds the check's
    // own line for the log when it was the check that refused it.
    const TiXmlElement* Root();
    bool Missing();
    const std::string& Refusal();
    const std::string& CheckLine();
    // The root's PlayListItem elements in order (a comment or text between them passed over);
    // none when the reading thread made a long list's items as it parsed them (HoldsItemsFor).
    const std::vector<const TiXmlElement*>& Items();
    // Whether `list`'s items can be had from this read: those it made for it, or its elements.
    bool HoldsItemsFor(const CPlayList& list);
    // The items the reading thread made for `list`, given once; null when it made none for it
    // (the file was refused or missing, or the read was made for another list). Waits until
    // the file is read.
    std::unique_ptr<PlayListMadeItems> TakeMadeItems(const CPlayList& list);
    // The document is no longer used: it is let go on the reading thread. Root is null and
    // Items empty after.
    void Release();
    // Waits until the file is read: the documents its text was parsed into and holds, 1 for a
    // whole parse or for the root of a list whose items were made a few at a time, 1 + the
    // pieces for a parse in pieces, 0 when nothing was parsed or it is released.
    size_t Documents();

    // Lists of at least twice this many items have them made in parts of at least this many.
    static constexpr size_t kItemsAPart = 4096;
    // A long list read for its items has them parsed and made this many at a time.
    static constexpr size_t kItemsAParse = 512;
    // Tests: how many items are parsed and made at a time; 0 for kItemsAParse. Set before any
    // read starts.
    static void SetItemsAParseForTests(size_t items);
    // Files of at least this many bytes have their items parsed in pieces.
    static constexpr size_t kPiecesFrom = size_t(1) << 20;
    // Tests: the size from which files are parsed in pieces; 0 for kPiecesFrom. Set before
    // any read starts.
    static void SetPiecesFromForTests(size_t bytes);
    // Tests: the next `count` threads that reads start (reading or parsing) fail to start, as
    // when no thread is to be had; 0 lets them start again.
    static void FailThreadStartsForTests(int count);

private:
    void Read();
    // The items of makeItemsFor_, a long list's made in parts side by side, each on a thread of
    // its own that ends before this returns.
    std::unique_ptr<PlayListMadeItems> MakeItems();
    void Parse(std::string& text);
    // The text parsed in pieces where the check found the items' starts, and let go; false,
    // the text kept, to parse it whole.
    bool ParseInPieces(std::string& text, const XmlChildStarts& items);
    // For makeItemsFor_, the items parsed a few at a time and made on threads side by side into
    // made_ (left null when a few fails to parse), and the root's document parsed; false,
    // nothing done, for a list too short for it.
    bool MakeInPieces(const std::string& text, const XmlChildStarts& items);
    // Parses `text` into a new document of documents_, which is still to be checked for errors.
    static std::unique_ptr<TiXmlDocument> Parsed(const std::string& text);
    void Wait();

    // Written by the reading thread before it sets read_, read by the owner once it waited for
    // it; the document and the items are the reading thread's again once released_ is set.
    const std::string path_;
    CPlayList* const makeItemsFor_ = nullptr;
    std::unique_ptr<PlayListMadeItems> made_;
    // The items were made a few at a time (made_ is null when a few failed to parse); no
    // elements are held then.
    bool madeInPieces_ = false;
    // The root's document first, then the pieces' in order.
    std::vector<std::unique_ptr<TiXmlDocument>> documents_;
    // One after each document parsed in pieces, let go after the documents (see ParseInPieces).
    static constexpr size_t kFenceBytes = size_t(32) << 10;
    std::vector<std::unique_ptr<char[]>> fences_;
    const TiXmlElement* root_ = nullptr;
    std::vector<const TiXmlElement*> items_;
    bool missing_ = false;
    std::string refusal_;
    std::string checkLine_;
    std::promise<void> read_;
    std::future<void> readFuture_ = read_.get_future();
    std::promise<void> released_;
    std::future<void> releasedFuture_ = released_.get_future();
    bool releasedOnce_ = false;
    std::jthread thread_;  // started in the constructor's body, once all the above is set
};
