#pragma once
// A top-level node of the effect catalogue (a category of the effect browser). It owns its
// sub-categories, held in name order (UTF-16 code units, case-sensitive).
//
// Threads: GUI thread only; no lock.
#include <map>
#include <memory>
#include <string>
#include <vector>

class CEffectLibrary;
class CEffectSubCategory;

class CEffectCategory {
public:
    // userEffects: the add-effect dialog offers this category as a type of user effect;
    // userCategories: the user may create sub-categories here.
    CEffectCategory(CEffectLibrary* library, std::string name, int userEffects, const std::string& fileMask,
                    int userCategories);
    ~CEffectCategory();
    CEffectCategory(const CEffectCategory&) = delete;
    CEffectCategory& operator=(const CEffectCategory&) = delete;

    CEffectLibrary* GetLibrary() const { return library_; }
    std::string GetName() const { return name_; }
    int CanAddUserEffects() const { return userEffects_; }
    int CanAddUserCategories() const { return userCategories_; }
    std::vector<std::string> GetFileExtensions() const;

    int GetSubCategoryCount() const { return int(subCategories_.size()); }
    // By position in name order; null outside 0 .. count - 1.
    CEffectSubCategory* GetSubCategory(int index) const;
    // Walking in name order: position = GetFirstSubCategory(); while ((sub =
    // GetNextSubCategory(position))) ... The next call after the last gives null.
    int GetFirstSubCategory() const { return 0; }
    CEffectSubCategory* GetNextSubCategory(int& position) const;
    // Exactly that name; null when none.
    CEffectSubCategory* FindSubCategory(const std::string& name) const;
    // 1 when entered under its name; 0 when a sub-category of that name exists (the old one
    // stays, the given one is destroyed) or for null.
    int AddSubCategory(std::unique_ptr<CEffectSubCategory> subCategory);
    // Removes the sub-category and destroys it, with any effects it still holds taken out of
    // the output stack first (callers delete only empty ones).
    void DeleteSubCategory(CEffectSubCategory* subCategory);
    // Destroys every sub-category in name order with its effects (the catalogue's Destroy).
    void DestroySubCategories();

    // A mask such as "pzf;png;bmp;jpg" as its extensions: cut at ";" (a run of them separates
    // like one, leading ones are skipped), each part trimmed of white space; the list ends
    // before the first part that is empty after trimming.
    static std::vector<std::string> SplitFileMask(const std::string& mask);

private:
    // Name order by UTF-16 code units, as the browser sorts.
    struct Utf16Less {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    CEffectLibrary* library_;
    std::string name_;
    int userEffects_;
    std::string fileMask_;
    int userCategories_;
    std::map<std::string, std::unique_ptr<CEffectSubCategory>, Utf16Less> subCategories_;
};
