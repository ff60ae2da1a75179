/*
 * Turns a filter text into a tree of nodes and tests records against it. tokenize splits the text,
 * and Parser builds an OR over AND over NOT, parentheses and comparisons, resolving field names to
 * slots through the caller's resolver and coercing literals to the field's type. FilterExpression
 * owns the root and evaluates it through a ValueReader. ApplyTableFilter only stores the text on
 * the table. TableFilterEvaluator parses the stored text once and reads values by row.
 * ApplyGridFilter builds the text from grid criteria, fires its events and can store the text on a
 * table.
 */
#include "zyn/TableFilter.h"

#include <cctype>
#include <charconv>
#include <variant>

namespace qs::zyn {

namespace {

// A FieldDef with only its type set, for the text conversions, which need nothing else.
FieldDef fieldOfType(FieldType type) {
    FieldDef field;
    field.type = type;
    return field;
}

// ---- reading the text -----------------------------------------------------------------

enum class TokenKind { Name, Text, Number, Operator, Open, Close, End };

// position is a 0-based offset into the text; errors report it one-based.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    std::size_t position = 0;
};

bool isNameChar(char c) {
    // Bytes at or above 0x80 count as name characters, so multibyte names form a single token.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return FoldCase(a) == FoldCase(b);
}

[[noreturn]] void syntaxError(const std::string& what, std::size_t position) {
    throw TableError("Filter expression: " + what + " at position " + std::to_string(position + 1));
}

// Always ends with an End token positioned at the end of the text, so peek has a token to return
// after the last real one.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        if (c == '(' || c == ')') {
            tokens.push_back({c == '(' ? TokenKind::Open : TokenKind::Close, std::string(1, c), start});
            ++i;
        } else if (c == '\'') {
            std::string value;
            for (++i;; ++i) {
                if (i >= text.size()) syntaxError("unterminated text", start);
                if (text[i] == '\'') {
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        value += '\'';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            tokens.push_back({TokenKind::Text, std::move(value), start});
        } else if (c == '=' || c == '<' || c == '>') {
            ++i;
            if (c != '=' && i < text.size() && text[i] == '=') ++i;
            tokens.push_back({TokenKind::Operator, std::string(text.substr(start, i - start)), start});
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            ++i;
            while (i < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' || text[i] == 'e' ||
                    text[i] == 'E' ||
                    ((text[i] == '-' || text[i] == '+') && (text[i - 1] == 'e' || text[i - 1] == 'E'))))
                ++i;
            tokens.push_back({TokenKind::Number, std::string(text.substr(start, i - start)), start});
        } else if (isNameChar(c)) {
            while (i < text.size() && isNameChar(text[i])) ++i;
            tokens.push_back({TokenKind::Name, std::string(text.substr(start, i - start)), start});
        } else {
            syntaxError(std::string("unexpected '") + c + "'", start);
        }
    }
    tokens.push_back({TokenKind::End, {}, text.size()});
    return tokens;
}

// Either a resolved field or a literal value. folded marks an operand that was wrapped in a
// function call.
struct Operand {
    std::optional<FilterField> field;
    FieldValue literal;
    bool folded = false;  // inside the upper-case function
};

}  // namespace

// And and Or hold two or more children, and Not holds one. Compare uses left, op and right; IsNull
// uses only left.
struct FilterExpression::Node {
    enum class Kind { And, Or, Not, Compare, IsNull };
    Kind kind = Kind::And;
    std::vector<std::unique_ptr<Node>> children;
    Operand left;
    Operand right;
    FilterOperator op = FilterOperator::Equal;
};

namespace {

using Node = FilterExpression::Node;

// A literal compared with a field takes the field's form, so a date written as text or a
// number of a text field compares as the field's values do.
void coerceLiteral(Operand& literal, const Operand& field) {
    // Converts only a text literal compared with a field of a non-string type, such as
    // '2024-01-05' against a date field. Numbers and booleans stay as they are.
    if (!field.field || literal.field) return;
    const FieldType type = field.field->type;
    if (IsStringType(type) || std::holds_alternative<std::monostate>(literal.literal)) return;
    if (const auto* text = std::get_if<std::string>(&literal.literal)) {
        try {
            literal.literal = FieldValueFromText(fieldOfType(type), *text);
        } catch (const TableError&) {
            // A text that is no value of the field's type compares as text, as it was written.
        }
    }
}

// Recursive descent, lowest precedence first: OR, then AND, then NOT, parentheses and comparisons.
// Keywords are matched case-insensitively.
class Parser {
public:
    Parser(std::vector<Token> tokens, const FilterExpression::FieldResolver& resolve)
        : tokens_(std::move(tokens)), resolve_(resolve) {}

    std::unique_ptr<Node> parse() {
        // An empty text gives no root, and a missing root matches every record.
        if (peek().kind == TokenKind::End) return nullptr;
        auto root = disjunction();
        // Text left over after a complete expression is an error.
        if (peek().kind != TokenKind::End) syntaxError("unexpected '" + peek().text + "'", peek().position);
        return root;
    }

private:
    const Token& peek() const { return tokens_[position_]; }
    Token take() { return tokens_[position_++]; }
    bool takeKeyword(std::string_view keyword) {
        if (peek().kind == TokenKind::Name && equalsNoCase(peek().text, keyword)) {
            ++position_;
            return true;
        }
        return false;
    }
    void expect(TokenKind kind, const char* what) {
        if (peek().kind != kind) syntaxError(std::string("expected ") + what, peek().position);
        ++position_;
    }

    // Builds one flat node for a whole chain: "a=1 OR b=2 OR c=3" becomes an Or with three
    // children. A single operand is returned without a wrapping node.
    std::unique_ptr<Node> joined(Node::Kind kind, std::string_view keyword,
                                 std::unique_ptr<Node> (Parser::*next)()) {
        auto first = (this->*next)();
        if (!(peek().kind == TokenKind::Name && equalsNoCase(peek().text, keyword))) return first;
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->children.push_back(std::move(first));
        while (takeKeyword(keyword)) node->children.push_back((this->*next)());
        return node;
    }

    std::unique_ptr<Node> disjunction() { return joined(Node::Kind::Or, "OR", &Parser::conjunction); }
    std::unique_ptr<Node> conjunction() { return joined(Node::Kind::And, "AND", &Parser::term); }

    // NOT applies only to the next term, so "NOT a=1 AND b=2" means (NOT a=1) AND b=2.
    std::unique_ptr<Node> term() {
        if (takeKeyword("NOT")) {
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::Not;
            node->children.push_back(term());
            return node;
        }
        if (peek().kind == TokenKind::Open) {
            take();
            auto inner = disjunction();
            expect(TokenKind::Close, "')'");
            return inner;
        }
        return comparison();
    }

    // A left operand followed by either "Is Null" or an operator and a right operand.
    std::unique_ptr<Node> comparison() {
        auto node = std::make_unique<Node>();
        node->left = operand();
        if (takeKeyword("Is")) {
            if (!takeKeyword("Null")) syntaxError("expected Null", peek().position);
            node->kind = Node::Kind::IsNull;
            return node;
        }
        if (peek().kind != TokenKind::Operator) syntaxError("expected a comparison", peek().position);
        node->kind = Node::Kind::Compare;
        node->op = operatorOf(take().text);
        node->right = operand();
        // Coerces in both directions, so the field may stand on either side, as in "5 < Price".
        coerceLiteral(node->right, node->left);
        coerceLiteral(node->left, node->right);
        return node;
    }

    // The tokenizer yields only these five operator texts, so anything left over is "<=".
    static FilterOperator operatorOf(const std::string& text) {
        if (text == "=") return FilterOperator::Equal;
        if (text == ">") return FilterOperator::Greater;
        if (text == "<") return FilterOperator::Less;
        if (text == ">=") return FilterOperator::GreaterOrEqual;
        return FilterOperator::LessOrEqual;
    }

    Operand operand() {
        const Token token = take();
        switch (token.kind) {
            case TokenKind::Text:
                return Operand{std::nullopt, token.text, false};
            case TokenKind::Number:
                return Operand{std::nullopt, number(token), false};
            case TokenKind::Name:
                return named(token);
            default:
                syntaxError("expected a field or a value", token.position);
        }
    }

    // Tries int64 first, so "42" compares exactly. Then it tries a double for "4.2" or "1e3". Text
    // such as "1.2.3" or "-" is a syntax error.
    static FieldValue number(const Token& token) {
        std::int64_t integer = 0;
        const char* end = token.text.data() + token.text.size();
        if (auto [stop, error] = std::from_chars(token.text.data(), end, integer);
            error == std::errc() && stop == end)
            return integer;
        double real = 0;
        if (auto [stop, error] = std::from_chars(token.text.data(), end, real);
            error == std::errc() && stop == end)
            return real;
        syntaxError("bad number '" + token.text + "'", token.position);
    }

    // A name followed by '(' is taken as the upper-case function whatever the name; the inner
    // operand is returned with folded set.
    Operand named(const Token& token) {
        if (peek().kind == TokenKind::Open) {
            // The only functions a filter text holds are the upper-case function, whatever
            // name a window gave it.
            take();
            Operand inner = operand();
            expect(TokenKind::Close, "')'");
            inner.folded = true;
            return inner;
        }
        // True and False are checked before the field lookup, so they win over a field of the same
        // name.
        if (equalsNoCase(token.text, "True")) return Operand{std::nullopt, true, false};
        if (equalsNoCase(token.text, "False")) return Operand{std::nullopt, false, false};
        const auto field = resolve_(token.text);
        if (!field) syntaxError("unknown field '" + token.text + "'", token.position);
        return Operand{field, {}, false};
    }

    std::vector<Token> tokens_;
    std::size_t position_ = 0;
    // Held by reference, so the resolver must outlive the parse; it is used only while the
    // expression is built.
    const FilterExpression::FieldResolver& resolve_;
};

// ---- evaluating ------------------------------------------------------------------------

bool isNumber(const FieldValue& value) {
    // Booleans count as numbers, so True compares as 1.
    return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value) ||
           std::holds_alternative<bool>(value);
}

double asNumber(const FieldValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    return std::get<double>(value);
}

// A literal has no field, so it is formatted as FieldType::Unknown.
std::string asText(const FieldValue& value, const Operand& operand) {
    const FieldType type = operand.field ? operand.field->type : FieldType::Unknown;
    return FieldValueText(fieldOfType(type), value);
}

// <0, 0, >0.
int compareValues(const FieldValue& a, const Operand& left, const FieldValue& b, const Operand& right,
                  bool fold) {
    if (isNumber(a) && isNumber(b)) {
        const auto* ia = std::get_if<std::int64_t>(&a);
        const auto* ib = std::get_if<std::int64_t>(&b);
        if (ia && ib) return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
        const double da = asNumber(a);
        const double db = asNumber(b);
        return da < db ? -1 : (da > db ? 1 : 0);
    }
    std::string ta = asText(a, left);
    std::string tb = asText(b, right);
    if (fold) {
        ta = FoldCase(ta);
        tb = FoldCase(tb);
    }
    return ta.compare(tb);
}

bool holds(FilterOperator op, int order) {
    switch (op) {
        case FilterOperator::Equal:
            return order == 0;
        case FilterOperator::Greater:
            return order > 0;
        case FilterOperator::Less:
            return order < 0;
        case FilterOperator::GreaterOrEqual:
            return order >= 0;
        case FilterOperator::LessOrEqual:
            return order <= 0;
        case FilterOperator::IsNull:
            return false;
    }
    return false;
}

FieldValue valueOf(const Operand& operand, const FilterExpression::ValueReader& read) {
    return operand.field ? read(operand.field->slot) : operand.literal;
}

// And and Or stop at the first deciding child. A comparison with a null on either side is false,
// so NOT (a = 1) is true where a is null.
bool evaluate(const Node& node, const FilterExpression::ValueReader& read, bool caseInsensitive) {
    switch (node.kind) {
        case Node::Kind::And:
            for (const auto& child : node.children)
                if (!evaluate(*child, read, caseInsensitive)) return false;
            return true;
        case Node::Kind::Or:
            for (const auto& child : node.children)
                if (evaluate(*child, read, caseInsensitive)) return true;
            return false;
        case Node::Kind::Not:
            return !evaluate(*node.children.front(), read, caseInsensitive);
        case Node::Kind::IsNull:
            return std::holds_alternative<std::monostate>(valueOf(node.left, read));
        case Node::Kind::Compare: {
            const FieldValue a = valueOf(node.left, read);
            const FieldValue b = valueOf(node.right, read);
            if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b))
                return false;
            // Folds case when the table asks for it or when either side was wrapped in the
            // function.
            const bool fold = caseInsensitive || node.left.folded || node.right.folded;
            return holds(node.op, compareValues(a, node.left, b, node.right, fold));
        }
    }
    return false;
}

}  // namespace

// Parses at once and throws TableError on bad syntax or an unknown field.
FilterExpression::FilterExpression(std::string_view text, const FieldResolver& resolve)
    : root_(Parser(tokenize(text), resolve).parse()) {}
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression&&) noexcept = default;
FilterExpression& FilterExpression::operator=(FilterExpression&&) noexcept = default;

bool FilterExpression::matches(const ValueReader& valueOf, bool caseInsensitive) const {
    return !root_ || evaluate(*root_, valueOf, caseInsensitive);
}

// An empty text turns filtering off. The text is stored without being parsed, so its errors appear
// only when an evaluator is built.
void ApplyTableFilter(MemTable& table, std::string text, bool caseInsensitive) {
    const bool filtered = !text.empty();
    table.setFilterState(TableFilterState{std::move(text), caseInsensitive, filtered});
}

// Keeps a reference to the table and parses the stored text now, mapping names through fieldIndex,
// where a negative index means an unknown field.
TableFilterEvaluator::TableFilterEvaluator(const MemTable& table)
    : table_(table), caseInsensitive_(table.filterState().caseInsensitive) {
    if (!table.filterState().filtered) return;
    expression_.emplace(table.filterState().text,
                        [&table](std::string_view name) -> std::optional<FilterField> {
                            const int index = table.fieldIndex(name);
                            if (index < 0) return std::nullopt;
                            const auto slot = static_cast<std::size_t>(index);
                            return FilterField{slot, table.fields()[slot].type};
                        });
}

// Without a filter, every row matches.
bool TableFilterEvaluator::matches(std::size_t row) const {
    if (!expression_) return true;
    return expression_->matches([this, row](std::size_t field) { return table_.value(row, field); },
                                caseInsensitive_);
}

// Returns matching rows in ascending row order.
std::vector<std::size_t> TableFilterEvaluator::matchingRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        if (matches(row)) rows.push_back(row);
    return rows;
}

// The display form, built without hooks.
std::string FilterDisplayText(const FilterCriteria& criteria) {
    return BuildFilterText(criteria, false);
}

// Builds the text with the hooks and passes it to filterChanged. It then stores the text on the
// table when autoTableFilter is set and a table is given, and passes the display text to
// afterFilterChanged. Either event may be empty.
std::string ApplyGridFilter(const FilterCriteria& criteria, MemTable* table, const GridFilterOptions& options,
                            const FilterTextHooks& hooks, const GridFilterEvents& events) {
    std::string text = BuildFilterText(criteria, true, hooks);
    if (events.filterChanged) events.filterChanged(text);
    if (options.autoTableFilter && table) ApplyTableFilter(*table, text, options.caseInsensitive);
    if (events.afterFilterChanged) events.afterFilterChanged(FilterDisplayText(criteria));
    return text;
}

}  // namespace qs::zyn
