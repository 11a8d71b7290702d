// The simulated game's data handler and forms: plug-ins, keywords, magic and named forms.

#include <algorithm>

#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane::sim {

// Callers must hold lock_. An id that already exists keeps its SimForm object and only its
// contents are reset, so a handle given out earlier stays valid but now shows the new form. The
// reset also drops name, model path, keywords and reference, so anything set on the form before it
// was added again is lost.
SimForm& SimWorld::FormRecord(FormId id, FormType type) {
    std::unique_ptr<SimForm>& slot = forms_[id];
    if (!slot) {
        slot = std::make_unique<SimForm>();
    }
    *slot = SimForm{};
    slot->id = id;
    slot->type = type;
    return *slot;
}

// Takes no lock itself: callers already hold lock_, and a std::mutex must not be locked twice by
// one thread.
const SimForm* SimWorld::FindForm(FormId id) const {
    const auto found = forms_.find(id);
    return found == forms_.end() ? nullptr : found->second.get();
}

void SimWorld::SetDataHandlerPresent(bool present) {
    std::lock_guard<std::mutex> guard(lock_);
    dataHandlerPresent_ = present;
}

void SimWorld::AddPlugin(const std::string& fileName, uint8_t loadIndex) {
    std::lock_guard<std::mutex> guard(lock_);
    plugins_[fileName] = loadIndex;
}

void SimWorld::AddForm(FormId id, FormType type) {
    std::lock_guard<std::mutex> guard(lock_);
    FormRecord(id, type);
}

// Leaves the locking to AddForm; taking lock_ here as well would deadlock.
void SimWorld::AddKeyword(FormId id) {
    AddForm(id, FormType::kKeyword);
}

// The form must have been added first, since an unknown id is ignored without a report. The
// keyword's id is stored unchecked, so its own form may be added later.
void SimWorld::AddKeywordTo(FormId form, FormId keyword) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = forms_.find(form);
    if (found == forms_.end()) {
        return;
    }
    std::vector<FormId>& keywords = found->second->keywords;
    // Keeps each keyword at most once, so repeated calls leave the list unchanged.
    if (std::find(keywords.begin(), keywords.end(), keyword) == keywords.end()) {
        keywords.push_back(keyword);
    }
}

void SimWorld::SetFullName(FormId form, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = forms_.find(form);
    if (found != forms_.end()) {
        found->second->fullName = name;
    }
}

void SimWorld::SetModelPath(FormId form, const std::string& modelPath) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = forms_.find(form);
    if (found != forms_.end()) {
        found->second->modelPath = modelPath;
    }
}

void SimWorld::AddStatic(FormId id, const std::string& modelPath) {
    std::lock_guard<std::mutex> guard(lock_);
    FormRecord(id, FormType::kStatic).modelPath = modelPath;
}

// Keywords and name are copied out of the spec because HasKeyword and GetFullName read the form's
// own fields. A later AddKeywordTo or SetFullName therefore changes what those return but not the
// stored spec.
void SimWorld::AddMagicEffect(FormId id, const MagicEffectSpec& effect) {
    std::lock_guard<std::mutex> guard(lock_);
    SimForm& form = FormRecord(id, FormType::kMagicEffect);
    form.magicEffect = effect;
    form.keywords = effect.keywords;
    form.fullName = effect.fullName;
}

void SimWorld::AddSpell(FormId id, const MagicItemSpec& spell) {
    AddMagicItem(id, FormType::kSpell, spell);
}

// Effect ids are stored as given and resolved in GetMagicItem, so an item may be added before the
// effects it names.
void SimWorld::AddMagicItem(FormId id, FormType type, const MagicItemSpec& item) {
    std::lock_guard<std::mutex> guard(lock_);
    SimForm& form = FormRecord(id, type);
    form.magicItem = item;
    form.keywords = item.keywords;
    form.fullName = item.fullName;
}

void SimWorld::AddShout(FormId id, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    FormRecord(id, FormType::kShout).fullName = name;
}

size_t SimWorld::FormLookups() const {
    std::lock_guard<std::mutex> guard(lock_);
    return formLookups_;
}

size_t SimWorld::PluginLookups() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pluginLookups_;
}

bool SimWorld::HasDataHandler() {
    std::lock_guard<std::mutex> guard(lock_);
    return dataHandlerPresent_;
}

std::optional<uint8_t> SimWorld::PluginLoadIndex(const char* fileName) {
    std::lock_guard<std::mutex> guard(lock_);
    // Counted before the checks, so lookups that fail are included in PluginLookups.
    ++pluginLookups_;
    // A null name has to be caught before the find, which needs a real string.
    if (!dataHandlerPresent_ || fileName == nullptr) {
        return std::nullopt;
    }
    const auto found = plugins_.find(fileName);
    if (found == plugins_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// An unknown id gives a null handle, and the lookup is counted all the same.
FormHandle SimWorld::LookupForm(FormId id) {
    std::lock_guard<std::mutex> guard(lock_);
    ++formLookups_;
    return ToHandle(FindForm(id));
}

// Null gives 0. A non-null handle is dereferenced without a check, so it must be one that ToHandle
// made from a form.
FormId SimWorld::GetFormId(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    return form == nullptr ? 0 : FromHandle(form)->id;
}

FormType SimWorld::GetFormType(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    return form == nullptr ? FormType::kNone : FromHandle(form)->type;
}

bool SimWorld::HasKeyword(FormHandle form, FormHandle keyword) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr || keyword == nullptr) {
        return false;
    }
    const std::vector<FormId>& keywords = FromHandle(form)->keywords;
    // Matches by id alone; the second form's type is not checked to be a keyword.
    return std::find(keywords.begin(), keywords.end(), FromHandle(keyword)->id) != keywords.end();
}

std::optional<std::string> SimWorld::GetFullName(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    return form == nullptr ? std::nullopt : FromHandle(form)->fullName;
}

std::optional<std::string> SimWorld::GetModelPath(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    return form == nullptr ? std::nullopt : FromHandle(form)->modelPath;
}

std::optional<MagicItemView> SimWorld::GetMagicItem(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr || !FromHandle(form)->magicItem) {
        return std::nullopt;
    }
    const MagicItemSpec& item = *FromHandle(form)->magicItem;
    MagicItemView view;
    view.castingType = item.castingType;
    view.spellType = item.spellType;
    view.delivery = item.delivery;
    // Each entry keeps its position even when it resolves to nothing. With effects {0x10, 0,
    // 0x11}, where only 0x10 and 0x11 are magic effects, the view holds a handle, null, and a
    // handle. An id of another form type also gives null.
    for (FormId effectId : item.effects) {
        const SimForm* effect = FindForm(effectId);
        view.effects.push_back(effect != nullptr && effect->magicEffect ? ToHandle(effect)
                                                                        : nullptr);
    }
    // Null results both from 0 and from an id that no form has.
    view.menuDisplayObject =
        item.menuDisplayObject == 0 ? nullptr : ToHandle(FindForm(item.menuDisplayObject));
    return view;
}

// Empty for null and for forms not made by a magic effect spec. The view carries the numbers only;
// name and keywords are read through GetFullName and HasKeyword.
std::optional<MagicEffectView> SimWorld::GetMagicEffect(FormHandle form) {
    std::lock_guard<std::mutex> guard(lock_);
    if (form == nullptr || !FromHandle(form)->magicEffect) {
        return std::nullopt;
    }
    const MagicEffectSpec& effect = *FromHandle(form)->magicEffect;
    MagicEffectView view;
    view.flags = effect.flags;
    view.magicSkill = effect.magicSkill;
    view.resistanceValue = effect.resistanceValue;
    view.primaryValue = effect.primaryValue;
    view.archetype = effect.archetype;
    return view;
}

}  // namespace SkyrimVR_Korvane::sim
