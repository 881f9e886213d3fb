#!/usr/bin/perl
# Every link of the README and docs/*.md leads somewhere: each relative link and picture names a
# file of the tree, each #anchor (in the same page or another) is a heading's anchor as GitHub
# makes it, and each path that the layout section of docs/development.md names in backticks is
# in the tree. The pages are read as GitHub reads them, rendered by cmark-gfm, so that a link
# shown as code in a code span or block is not taken for one.
#   links_test.pl ROOT                   check ROOT's pages; status 1 with each fault on its line
#   links_test.pl --expect FILE ROOT     passes only when the faults found are the lines of FILE
# Only perl-base is used (Debian's Essential perl): no module beyond strict and warnings.
use strict;
use warnings;

binmode(STDOUT, ':utf8');
binmode(STDERR, ':utf8');

my $expect;
if (@ARGV && $ARGV[0] eq '--expect') {
  shift @ARGV;
  $expect = shift @ARGV;
}
my $root = shift @ARGV;
die "usage: links_test.pl [--expect FILE] ROOT\n" unless defined $root && !@ARGV;
chdir $root or die "links_test.pl: cannot enter $root: $!\n";

# cmark-gfm's HTML of a Markdown file, as text. Raw HTML is kept (--unsafe) so that a link
# written as HTML is checked too.
sub render {
  my ($file) = @_;
  open(my $pipe, '-|', 'cmark-gfm', '-e', 'table', '--unsafe', $file)
      or die "links_test.pl: cannot start cmark-gfm: $!\n";
  binmode($pipe, ':utf8');
  local $/;
  my $html = <$pipe>;
  close($pipe) or die "links_test.pl: cmark-gfm failed on $file\n";
  return $html // '';
}

sub decode_entities {
  my ($text) = @_;
  $text =~ s/&#[xX]([0-9a-fA-F]+);/chr(hex $1)/ge;
  $text =~ s/&#([0-9]+);/chr($1)/ge;
  $text =~ s/&quot;/"/g;
  $text =~ s/&lt;/</g;
  $text =~ s/&gt;/>/g;
  $text =~ s/&amp;/&/g;
  return $text;
}

# An href as the file system and the headings see it: entities and %XX escapes undone, the
# escaped bytes read as UTF-8 (cmark-gfm writes "ä" in a link as %C3%A4).
sub decode_href {
  my ($href) = @_;
  $href = decode_entities($href);
  my $bytes = $href;
  utf8::encode($bytes);
  $bytes =~ s/%([0-9a-fA-F]{2})/chr(hex $1)/ge;
  utf8::decode($bytes) or return $href;
  return $bytes;
}

# GitHub's anchor of a heading: its text in lower case, everything but letters, digits, marks,
# "_", "-" and spaces removed, spaces made "-"; the second heading of the same anchor gets
# "-1", the third "-2".
sub anchors {
  my ($html) = @_;
  my (%anchors, %seen);
  while ($html =~ m{<h([1-6])\b[^>]*>(.*?)</h\1>}gs) {
    my $text = $2;
    $text =~ s/<[^>]*>//g;
    $text = lc decode_entities($text);
    $text =~ s/[^\p{Word}\- ]//g;
    $text =~ s/ /-/g;
    my $anchor = $text;
    $anchor .= '-' . $seen{$text} if $seen{$text};
    $seen{$text}++;
    $anchors{$anchor} = 1;
  }
  return \%anchors;
}

my %rendered;
sub page {
  my ($file) = @_;
  $rendered{$file} //= render($file);
  return $rendered{$file};
}

sub directory_of {
  my ($file) = @_;
  return $file =~ m{^(.*)/[^/]*$} ? "$1/" : '';
}

# "docs/../README.md" as "README.md", so that messages name each file one way.
sub tidy {
  my ($path) = @_;
  my @parts;
  for my $part (split m{/}, $path) {
    next if $part eq '.' || $part eq '';
    if ($part eq '..' && @parts && $parts[-1] ne '..') { pop @parts; next; }
    push @parts, $part;
  }
  my $tidy = join('/', @parts);
  $tidy .= '/' if $path =~ m{/$} && $tidy ne '';
  return $tidy eq '' ? '.' : $tidy;
}

my @faults;
my ($links, $paths) = (0, 0);
my @pages = ('README.md', sort glob('docs/*.md'));
for my $file (@pages) {
  next unless -f $file;
  my $html = page($file);
  my @targets;
  push @targets, map { ['link', $_] } ($html =~ m{<a\s[^>]*?\bhref="([^"]*)"}g);
  push @targets, map { ['picture', $_] } ($html =~ m{<img\s[^>]*?\bsrc="([^"]*)"}g);
  for my $target (@targets) {
    my ($kind, $href) = @$target;
    $href = decode_href($href);
    next if $href =~ m{^[a-zA-Z][a-zA-Z0-9+.-]*:} || $href =~ m{^//};  # another site's
    $links++;
    my ($path, $anchor) = $href =~ m{^([^#]*)(?:#(.*))?$}s;
    my $to = $path eq '' ? $file : tidy(directory_of($file) . $path);
    if ($path =~ m{^/} || !-e $to) {
      push @faults, "$file: $kind to $href: no file $to";
      next;
    }
    next unless defined $anchor;
    if ($to !~ /\.md$/ || !-f $to) {
      push @faults, "$file: $kind to $href: $to has no headings to point into";
    } elsif (!anchors(page($to))->{$anchor}) {
      push @faults, "$file: $kind to $href: no heading of $to has the anchor #$anchor";
    }
  }
}

# The layout section names its paths in backticks, each from the top of the tree (a "*" in a
# file name stands for any letters); a path that moves or goes must be named anew there.
my $development = 'docs/development.md';
if (-f $development) {
  my $html = page($development);
  if ($html =~ m{<h2[^>]*>Layout</h2>(.*?)(?=<h[12][\s>]|\z)}s) {
    my @named = map { decode_entities($_) } ($1 =~ m{<code>(.*?)</code>}gs);
    push @faults, "$development, Layout: names no path in backticks" unless @named;
    for my $path (@named) {
      $paths++;
      my $there = $path =~ /\*/ ? scalar(() = glob($path)) : -e $path;
      push @faults, "$development, Layout: `$path` is not in the tree" unless $there;
    }
  } else {
    push @faults, "$development: no section \"Layout\"";
  }
} else {
  push @faults, "no $development";
}
push @faults, "README.md: links to nothing in the tree" unless $links;

if (defined $expect) {
  open(my $in, '<:utf8', $expect) or die "links_test.pl: cannot read $expect: $!\n";
  my @wanted = grep { /\S/ } map { s/\s+$//r } <$in>;
  my %found = map { $_ => 1 } @faults;
  my %want = map { $_ => 1 } @wanted;
  my @missed = grep { !$found{$_} } @wanted;
  my @extra = grep { !$want{$_} } @faults;
  print "not found: $_\n" for @missed;
  print "found but not expected: $_\n" for @extra;
  exit(@missed || @extra ? 1 : 0);
}
print "$_\n" for @faults;
print "checked $links links and pictures in " . scalar(@pages)
    . " pages and $paths paths of the layout\n";
exit(@faults ? 1 : 0);
