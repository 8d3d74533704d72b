#include "collect/python_json.h"

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace orvanic::collect {
namespace {

// Debian's interpreter by its full name: another python3 on the PATH may be
// a different one.
constexpr const char* kPython = "/usr/bin/python3";

constexpr const char* kScript = R"(
import ast, json, sys

def same(a, b):
    if isinstance(a, dict):
        return isinstance(b, dict) and list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    if isinstance(a, (int, float)):
        return isinstance(b, (int, float)) and a == b
    return type(a) is type(b) and a == b

with open(sys.argv[1], encoding='utf-8', newline='\n') as lines, open(sys.argv[2], encoding='utf-8') as expected:
    for number, (line, want) in enumerate(zip(lines, expected), 1):
        try:
            got = json.loads(line.rstrip('\n'))
        except ValueError as error:
            print(f'line {number}: not JSON: {error}: {line!r}')
            continue
        want = ast.literal_eval(want)
        if not same(got, want):
            print(f'line {number}: {got!r} is not {want!r}')
)";

}  // namespace

std::string pythonJsonMismatches(const std::vector<std::pair<std::string, std::string>>& linesAndExpected)
{
    test::TempDir dir;
    std::string lines, expected;
    for (const auto& [line, literal] : linesAndExpected) {
        lines += line + '\n';
        expected += literal + '\n';
    }
    dir.write("lines.json", lines);
    dir.write("expected.py", expected);
    const auto result = test::runProgram({kPython, "-c", kScript, "lines.json", "expected.py"}, dir.path());
    if (result.exitCode != 0)
        return "python3 failed: " + result.err;
    return result.out;
}

}  // namespace orvanic::collect
