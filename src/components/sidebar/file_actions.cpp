/*
 * Builds the file explorer's agent requests, reads the agent's tree answer into TreeNodes, and
 * turns a rename or delete into either a request or a refusal. Both plans first settle on a root
 * through agreed_root, then join it with the entry's relative path, so a refusal means nothing is
 * sent. Icons are chosen from the entry's kind and extension.
 */
#include "components/sidebar/file_actions.hpp"

#include "base/json_member.hpp"
#include "base/white_space.hpp"

namespace telmor::components {

namespace {

std::optional<std::string> known(const std::optional<std::string>& root) {
    // An empty string counts as no root, just like an absent one.
    if (!root || root->empty())
        return std::nullopt;
    return root;
}

// The root both the shown tree and the present agree on, or why there is none.
std::variant<std::string, FileRefusal> agreed_root(const std::optional<std::string>& shown_root,
                                                   const std::optional<std::string>& current_root) {
    auto shown = known(shown_root);
    auto current = known(current_root);
    if (!shown || !current)
        return FileRefusal::NoRoot;
    if (*shown != *current)
        return FileRefusal::RootChanged;
    return *shown;
}

// Always adds exactly one slash: joined("/p", "src/a.rs") gives "/p/src/a.rs".
std::string joined(std::string_view head, std::string_view tail) {
    std::string out(head);
    out += '/';
    out += tail;
    return out;
}

}  // namespace

AgentRequest tree_request(std::string_view root) {
    // The tree is asked five levels deep, hidden entries included.
    return {"fs.tree", Json{{"path", std::string(root)}, {"depth", 5}, {"hidden", true}}};
}

std::vector<TreeNode> parse_tree(const Json& entries, std::string_view parent_path) {
    std::vector<TreeNode> nodes;
    if (!entries.is_array())
        return nodes;
    nodes.reserve(entries.size());
    for (const auto& entry : entries) {
        auto name = string_member(entry, "name");
        if (!name)
            continue;
        TreeNode node;
        node.path = parent_path.empty() ? *name : joined(parent_path, *name);
        node.name = std::move(*name);
        // A missing or other type makes a file; only "dir" marks a folder.
        node.is_dir = string_member(entry, "type") == "dir";
        // Children are read only when they are an array, so the tree goes as deep as the answer
        // does.
        if (auto children = entry.find("children"); children != entry.end() && children->is_array())
            node.children = parse_tree(*children, node.path);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::optional<std::vector<TreeNode>> read_tree(const api::ActionResponse& answer) {
    // None keeps the shown rows; an empty vector replaces them, so a successful answer without a
    // tree of children empties the tree.
    if (!answer.success || !answer.data)
        return std::nullopt;
    const auto& data = *answer.data;
    if (!data.is_object())
        return std::vector<TreeNode>{};
    auto tree = data.find("tree");
    if (tree == data.end() || !tree->is_object())
        return std::vector<TreeNode>{};
    auto children = tree->find("children");
    if (children == tree->end() || !children->is_array())
        return std::vector<TreeNode>{};
    return parse_tree(*children, "");
}

bool is_valid_entry_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

FilePlan plan_rename(const std::optional<std::string>& shown_root,
                     const std::optional<std::string>& current_root, const TreeNode& entry,
                     std::string_view typed_name) {
    auto root = agreed_root(shown_root, current_root);
    if (auto* refusal = std::get_if<FileRefusal>(&root))
        return *refusal;
    const auto& base = std::get<std::string>(root);
    // Trimming comes first, so "  a.rs " typed for entry "a.rs" is refused as SameName.
    auto name = trim_white_space(typed_name);
    if (!is_valid_entry_name(name))
        return FileRefusal::BlankName;
    if (name == entry.name)
        return FileRefusal::SameName;
    // The new name stays in the entry's folder: renaming "src/a.rs" to "b.rs" under root "/p"
    // sends from "/p/src/a.rs" to "/p/src/b.rs".
    auto slash = entry.path.rfind('/');
    auto new_path = slash == std::string::npos
                        ? std::string(name)
                        : joined(std::string_view(entry.path).substr(0, slash), name);
    return AgentRequest{"fs.rename",
                        Json{{"from", joined(base, entry.path)}, {"to", joined(base, new_path)}}};
}

FilePlan plan_delete(const std::optional<std::string>& shown_root,
                     const std::optional<std::string>& current_root, const TreeNode& entry) {
    auto root = agreed_root(shown_root, current_root);
    if (auto* refusal = std::get_if<FileRefusal>(&root))
        return *refusal;
    return AgentRequest{entry.is_dir ? "fs.rmdir" : "fs.delete",
                        Json{{"path", joined(std::get<std::string>(root), entry.path)}}};
}

FileIcon icon_for(const TreeNode& node) {
    if (node.is_dir)
        return {"■", "fe-icon-dir"};
    std::string_view name = node.name;
    auto dot = name.rfind('.');
    // A name without a dot is taken whole as the extension, so a file named "md" gets the doc
    // icon; comparisons are case-sensitive, so "README.MD" gets the default.
    auto ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (ext == "rs")
        return {"◆", "fe-icon-rs"};
    if (ext == "md")
        return {"□", "fe-icon-doc"};
    if (ext == "js" || ext == "ts" || ext == "css" || ext == "html")
        return {"◇", "fe-icon-web"};
    if (ext == "json" || ext == "yaml" || ext == "yml")
        return {"●", "fe-icon-data"};
    if (ext == "toml")
        return {"⚙", "fe-icon-config"};
    if (ext == "lock")
        return {"○", "fe-icon-lock"};
    return {"○", "fe-icon-default"};
}

bool opens_as_markdown(std::string_view path) {
    // Case-sensitive: "notes.MD" does not open as Markdown.
    return path.ends_with(".md");
}

}  // namespace telmor::components
