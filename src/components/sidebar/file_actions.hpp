#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/types.hpp"
#include "components/sidebar/agent_request.hpp"

// The file explorer's requests and the reading of its tree. Paths are sent only against a
// known root: the root the shown tree was loaded from, checked again when an action starts.
namespace telmor::components {

// One entry of the explorer's tree.
struct TreeNode {
    std::string name;
    std::string path;  // relative to the root: "<parent path>/<name>", or the name at the top
    std::vector<TreeNode> children;
    bool is_dir = false;
    friend bool operator==(const TreeNode&, const TreeNode&) = default;
};

AgentRequest tree_request(std::string_view root);
// The entries of one folder of a tree answer; entries without a string name are skipped with
// everything below them. Order is kept.
std::vector<TreeNode> parse_tree(const Json& entries, std::string_view parent_path);
// None when the answer changes nothing (a refusal or no data); an answer without a tree of
// children gives the empty tree.
std::optional<std::vector<TreeNode>> read_tree(const api::ActionResponse& answer);

// Why a rename or delete was not sent.
enum class FileRefusal : std::uint8_t {
    NoRoot,       // no tree root is known
    RootChanged,  // the project or worktree changed since the tree was shown
    BlankName,    // blank, ".", "..", or holding "/" or NUL
    SameName,
};

using FilePlan = std::variant<AgentRequest, FileRefusal>;

// `shown_root` is the root the shown tree was loaded from; `current_root` the effective path
// now. The new name is trimmed before it is checked and sent.
FilePlan plan_rename(const std::optional<std::string>& shown_root,
                     const std::optional<std::string>& current_root, const TreeNode& entry,
                     std::string_view typed_name);
FilePlan plan_delete(const std::optional<std::string>& shown_root,
                     const std::optional<std::string>& current_root, const TreeNode& entry);

// Whether `name` can name an entry inside its folder.
bool is_valid_entry_name(std::string_view name);

struct FileIcon {
    std::string_view glyph;
    std::string_view css_class;
};
FileIcon icon_for(const TreeNode& node);
// The tab a file row opens: "file:<path>", shown as Markdown for ".md".
bool opens_as_markdown(std::string_view path);

}  // namespace telmor::components
