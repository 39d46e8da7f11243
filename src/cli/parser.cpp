#include "cli/parser.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/error_text.h"
#include "cli/help_text.h"
#include "cli/jaro_similarity.h"
#include "cli/option_usage.h"
#include "cli/resolved_command.h"
#include "cli/terminal_colour.h"
#include "text/utf8.h"

namespace vantel::cli {
namespace {

constexpr int HELP_EXIT_STATUS = 0;
constexpr int USAGE_EXIT_STATUS = 2;

CliOutcome help_outcome(const ResolvedCommand& command) {
  return {help_text(command), CliStream::standard_output, HELP_EXIT_STATUS};
}

CliOutcome error_outcome(const ResolvedCommand& command, StyledText message, std::vector<StyledText> tips,
                         std::optional<StyledText> usage) {
  CliErrorText error{std::move(message), std::move(tips), std::move(usage), command.has_help_option};
  return {compose_error_text(error), CliStream::standard_error, USAGE_EXIT_STATUS};
}

bool takes_value(const CliOption& option) { return !option.value_name.empty(); }

// `help NAME...`: the help of the command that the names lead to, or an error at the first name
// that is not a subcommand of the command reached so far.
CliOutcome help_subcommand_outcome(const ResolvedCommand& root, std::span<const std::string> names) {
  const ResolvedCommand* target = &root;
  for (const std::string& name : names) {
    const ResolvedCommand* next = text::is_valid_utf8(name) ? target->find_subcommand(name) : nullptr;
    if (next == nullptr) {
      return error_outcome(*target, unrecognized_subcommand_message(text::utf8_lossy(name)), {}, usage_line(*target));
    }
    target = next;
  }
  return help_outcome(*target);
}

// Parses the arguments of one command. An option that takes a value stays pending until its value
// has been read and the next option, the subcommand or the end of the arguments commits it; the
// checks of a value (present, not repeated, not empty) happen at that commit.
class CommandParser {
 public:
  CommandParser(const ResolvedCommand& command, std::span<const std::string> arguments)
      : command_(command), arguments_(arguments) {}

  std::expected<CliMatches, CliOutcome> run() {
    const ResolvedCommand* subcommand = nullptr;
    while (position_ < arguments_.size()) {
      const std::string& argument = arguments_[position_++];
      // No command takes plain words, so after "--" every word is out of place.
      if (after_double_dash_) return unexpected_word(argument);

      // A subcommand's name is recognised before anything else, wherever it stands.
      if (!command_.subcommands.empty() && text::is_valid_utf8(argument)) {
        if (const ResolvedCommand* found = command_.find_subcommand(argument)) {
          if (found->is_help_subcommand) return std::unexpected(help_subcommand_outcome(command_, remaining()));
          subcommand = found;
          break;
        }
      }

      std::optional<CliOutcome> outcome;
      if (argument == "--") {
        after_double_dash_ = true;
        continue;
      } else if (argument.starts_with("--")) {
        outcome = parse_long(argument.substr(2));
      } else if (argument.size() > 1 && argument.starts_with("-")) {
        outcome = parse_short(std::string_view(argument).substr(1));
      } else if (awaiting_value_) {
        pending_->values.push_back(argument);
        awaiting_value_ = false;
        continue;
      } else {
        return unexpected_word(argument);
      }
      if (outcome) return std::unexpected(std::move(*outcome));
    }

    CliMatches matches;
    if (subcommand != nullptr) {
      auto subcommand_matches = CommandParser(*subcommand, remaining()).run();
      if (!subcommand_matches) return subcommand_matches;
      matches.subcommand_name = subcommand->name;
      matches.subcommand_matches = std::make_unique<CliMatches>(std::move(*subcommand_matches));
    }
    if (auto outcome = resolve_pending()) return std::unexpected(std::move(*outcome));
    if (auto outcome = validate(subcommand != nullptr)) return std::unexpected(std::move(*outcome));
    matches.values = std::move(committed_);
    return matches;
  }

 private:
  struct PendingOption {
    const CliOption* option;
    std::vector<std::string> values;
  };

  std::span<const std::string> remaining() const { return arguments_.subspan(position_); }

  bool is_committed(std::string_view id) const {
    return std::any_of(committed_.begin(), committed_.end(), [&](const auto& entry) { return entry.first == id; });
  }

  // Commits one occurrence of `option` with the values read for it, after any earlier pending
  // option. Returns the outcome that ends the parse, if any.
  std::optional<CliOutcome> commit(const CliOption& option, std::vector<std::string> values) {
    if (auto outcome = resolve_pending()) return outcome;
    if (option.id == CLI_HELP_OPTION_ID) return help_outcome(command_);
    const std::string shown = option_usage_text(option);
    if (takes_value(option) && values.empty()) return empty_value(shown);
    if (is_committed(option.id)) return error_outcome(command_, multiple_use_message(shown), {}, usage_line(command_));
    if (takes_value(option) && values.front().empty()) return empty_value(shown);
    committed_.emplace_back(option.id, takes_value(option) ? std::move(values.front()) : std::string());
    return std::nullopt;
  }

  std::optional<CliOutcome> resolve_pending() {
    if (!pending_) return std::nullopt;
    PendingOption pending = std::move(*pending_);
    pending_.reset();
    awaiting_value_ = false;
    return commit(*pending.option, std::move(pending.values));
  }

  // Before reporting an unknown argument, whatever was pending is committed if it can be; its own
  // error, if any, is not the one the user needs to see.
  void settle_pending_quietly() { (void)resolve_pending(); }

  void start_pending(const CliOption& option) {
    pending_ = PendingOption{&option, {}};
    awaiting_value_ = true;
  }

  CliOutcome empty_value(const std::string& shown) const {
    return error_outcome(command_, empty_value_message(shown), {}, std::nullopt);
  }

  std::optional<CliOutcome> parse_long(std::string_view body) {
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const std::optional<std::string_view> attached =
        equals == std::string_view::npos ? std::nullopt : std::optional(body.substr(equals + 1));

    const CliOption* option = text::is_valid_utf8(name) ? command_.find_long(name) : nullptr;
    if (option == nullptr) {
      settle_pending_quietly();
      return unknown_long(text::utf8_lossy(name));
    }
    if (takes_value(*option)) {
      if (attached) return commit(*option, {std::string(*attached)});
      if (auto outcome = resolve_pending()) return outcome;
      start_pending(*option);
      return std::nullopt;
    }
    if (attached) {
      settle_pending_quietly();
      return error_outcome(command_, unexpected_value_message(text::utf8_lossy(*attached), option_usage_text(*option)), {},
                           usage_line(command_));
    }
    return commit(*option, {});
  }

  std::optional<CliOutcome> parse_short(std::string_view body) {
    const std::size_t valid_length = text::valid_utf8_prefix_length(body);
    const std::u32string flags = text::decode_utf8_lossy(body.substr(0, valid_length));
    std::size_t byte_offset = 0;
    for (char32_t flag : flags) {
      std::string flag_text;
      text::append_utf8(flag_text, flag);
      byte_offset += flag_text.size();
      const CliOption* option = command_.find_short(flag);
      if (option == nullptr) {
        settle_pending_quietly();
        return error_outcome(command_, unexpected_argument_message("-" + flag_text), {}, usage_line(command_));
      }
      if (!takes_value(*option)) {
        if (auto outcome = commit(*option, {})) return outcome;
        continue;
      }
      // The rest of the argument, after an optional "=", is the value: -ovalue, -o=value.
      std::string_view rest = body.substr(byte_offset);
      if (rest.empty()) {
        if (auto outcome = resolve_pending()) return outcome;
        start_pending(*option);
        return std::nullopt;
      }
      if (rest.starts_with("=")) rest.remove_prefix(1);
      return commit(*option, {std::string(rest)});
    }
    if (valid_length < body.size()) {
      settle_pending_quietly();
      return error_outcome(command_, unexpected_argument_message(std::string("-").append(text::utf8_lossy(body.substr(valid_length)))), {},
                           usage_line(command_));
    }
    awaiting_value_ = false;
    return std::nullopt;
  }

  // A long option this command does not have. The tip names the closest option of this command,
  // or else the closest option of a subcommand that is given later on the line.
  CliOutcome unknown_long(const std::string& name) {
    std::vector<StyledText> tips;
    const std::vector<std::string> close = names_similar_to(name, command_.long_names());
    if (!close.empty()) {
      const std::string suggestion = "--" + close.back();
      tips.push_back(similar_name_tip("argument", std::span(&suggestion, 1)));
    } else {
      const std::span<const std::string> later = remaining();
      std::optional<std::size_t> best_position;
      for (const ResolvedCommand& subcommand : command_.subcommands) {
        const std::vector<std::string> close_there = names_similar_to(name, subcommand.long_names());
        if (close_there.empty()) continue;
        const auto found = std::find(later.begin(), later.end(), subcommand.name);
        if (found == later.end()) continue;
        const std::size_t position = static_cast<std::size_t>(found - later.begin());
        if (!best_position || position < *best_position) {
          best_position = position;
          tips.assign(1, option_of_subcommand_tip(subcommand.name, "--" + close_there.back()));
        }
      }
    }
    return error_outcome(command_, unexpected_argument_message("--" + name), std::move(tips), usage_line(command_));
  }

  // A word where only options (or, after "--", nothing) can stand. Only a word in the place of a
  // subcommand, before any "--", is read as a mistyped subcommand name; after "--" every word is a
  // plain one, and a subcommand's name there gets a tip of its own.
  std::unexpected<CliOutcome> unexpected_word(const std::string& word) {
    settle_pending_quietly();
    const std::string shown = text::utf8_lossy(word);
    if (command_.subcommands.empty() || after_double_dash_) {
      std::vector<StyledText> tips;
      if (after_double_dash_ && text::is_valid_utf8(word) && command_.find_subcommand(word) != nullptr) {
        tips.push_back(remove_double_dash_tip(word));
      }
      return std::unexpected(error_outcome(command_, unexpected_argument_message(shown), std::move(tips), usage_line(command_)));
    }
    const std::vector<std::string> close = names_similar_to(shown, command_.subcommand_names());
    std::vector<StyledText> tips;
    if (!close.empty()) tips.push_back(similar_name_tip("subcommand", close));
    return std::unexpected(
        error_outcome(command_, unrecognized_subcommand_message(shown), std::move(tips), usage_line(command_)));
  }

  std::optional<CliOutcome> validate(bool has_subcommand) {
    if (!has_subcommand && command_.help_when_no_arguments && committed_.empty()) {
      return CliOutcome{help_text(command_), CliStream::standard_error, USAGE_EXIT_STATUS};
    }
    if (!has_subcommand && command_.subcommand_required) {
      return error_outcome(command_, missing_subcommand_message(command_.bin_name, command_.subcommand_names()), {},
                           usage_line(command_));
    }
    std::vector<std::string> missing;
    for (const CliOption& option : command_.options) {
      if (option.required && !is_committed(option.id)) missing.push_back(option_usage_text(option));
    }
    if (missing.empty()) return std::nullopt;
    return error_outcome(command_, missing_required_message(missing), {}, usage_line(command_));
  }

  const ResolvedCommand& command_;
  std::span<const std::string> arguments_;
  std::size_t position_ = 0;
  bool after_double_dash_ = false;
  bool awaiting_value_ = false;  // the last argument was an option that still needs its value
  std::optional<PendingOption> pending_;
  std::vector<std::pair<std::string, std::string>> committed_;
};

void write_all(int file_descriptor, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::write(file_descriptor, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return;
    written += static_cast<std::size_t>(result);
  }
}

}  // namespace

std::expected<CliMatches, CliOutcome> cli_try_parse(const CliCommand& command, std::span<const std::string> arguments) {
  const std::optional<std::string> program_name =
      arguments.empty() ? std::nullopt : program_name_from(arguments.front());
  const ResolvedCommand root = resolve_command(command, program_name);
  return CommandParser(root, arguments.empty() ? arguments : arguments.subspan(1)).run();
}

void cli_exit_with_error(const CliOutcome& outcome) {
  // A reader that has gone away must not turn the documented status into death by SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  const int file_descriptor = outcome.stream == CliStream::standard_output ? STDOUT_FILENO : STDERR_FILENO;
  std::fflush(nullptr);
  const bool colour = colour_enabled(is_terminal(file_descriptor), process_environment());
  write_all(file_descriptor, colour ? outcome.text.ansi() : outcome.text.plain());
  std::exit(outcome.exit_status);
}

CliMatches cli_parse(const CliCommand& command, std::span<const std::string> arguments) {
  auto matches = cli_try_parse(command, arguments);
  if (!matches) cli_exit_with_error(matches.error());
  return std::move(*matches);
}

std::optional<CliSubcommand> cli_take_subcommand(CliMatches& matches) {
  if (!matches.subcommand_name || !matches.subcommand_matches) return std::nullopt;
  CliSubcommand subcommand{std::move(*matches.subcommand_name), std::move(*matches.subcommand_matches)};
  matches.subcommand_name.reset();
  matches.subcommand_matches.reset();
  return subcommand;
}

std::optional<std::filesystem::path> cli_take_path_value(CliMatches& matches, std::string_view id) {
  const auto entry = std::find_if(matches.values.begin(), matches.values.end(),
                                  [&](const auto& value) { return value.first == id; });
  if (entry == matches.values.end()) return std::nullopt;
  std::filesystem::path path(std::move(entry->second));
  matches.values.erase(entry);
  return path;
}

}  // namespace vantel::cli
