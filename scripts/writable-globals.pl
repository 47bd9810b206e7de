#!/usr/bin/env perl
# Lists the writable variables of file scope in the C++ files given:
# definitions at namespace scope (which this code base never indents) and
# static variables inside functions or classes, leaving out constants
# (const, constexpr, const pointers). A record's one instance, named g, and
# references bound to fields of g are not listed. Exits 1 when it listed any.
use strict; use warnings;
my $found = 0;
for my $file (@ARGV) {
    open(my $fh, '<', $file) or die "$file: $!";
    my $comment = 0;
    while (my $line = <$fh>) {
        chomp $line;
        my $code = $line;
        if ($comment) { next unless $code =~ s{^.*?\*/}{}; $comment = 0; }
        $code =~ s{/\*.*?\*/}{}g;
        if ($code =~ s{/\*.*$}{}) { $comment = 1; }
        $code =~ s{//.*$}{};
        $code =~ s{"(?:[^"\\]|\\.)*"}{""}g;
        $code =~ s/\s+$//;
        my $decl;
        if ($code =~ /^\S/) {
            # At namespace scope the code is not indented.
            next if $code =~ /^(#|\}|namespace\b|using\b|typedef\b|template\b|struct\b|class\b|union\b|enum\b|extern\b|static_assert\b|friend\b|public:|private:|protected:)/;
            next unless $code =~ /(;|=\s*\{?|\{)$/ || $code =~ /=/;
            $decl = $code;
        } elsif ($code =~ /^\s+static\s+(.*)$/) {
            $decl = $1;
        } else {
            next;
        }
        $decl =~ s/^(static|inline|thread_local|constinit)\s+//g for 1..3;
        # A function (declaration or definition), not a variable; a pointer
        # to a function, (*name)(...), is a variable.
        my $head = $decl;
        $head =~ s/\s*=.*$//;
        $head =~ s/\s*\{.*$//;
        $head =~ s/\s*;$//;
        next if $head =~ /\(/ && $head !~ /\(\s*\*\s*\w+\s*\)\s*\(/;
        next if $head =~ /^\w[\w:<>, ]*$/ && $head !~ /\s/; # a lone word (a label, an expression)
        # Constants: const or constexpr objects, and const pointers.
        my $writable = 1;
        if ($head =~ /^(constexpr|const)\b/ || $head =~ /\bconst\s+\w+(\[[^\]]*\])*\s*$/) {
            $writable = 0;
            # const T* name is a writable pointer to constants.
            $writable = 1 if $head !~ /^constexpr\b/ && $head =~ /\*\s*&?\s*\w+(\[[^\]]*\])*\s*$/ &&
                             $head !~ /\*\s*const\s+\w+(\[[^\]]*\])*\s*$/;
        }
        next unless $writable;
        next unless $head =~ /[\w>*&\]]\s*[*&]*\s*(\w+)\s*(\[[^\]]*\])*\s*$/ || $head =~ /\(\s*\*\s*(\w+)\s*\)/;
        my $name = $1;
        # The records: one instance named g; names that are references into
        # a record.
        next if $name eq 'g';
        next if $head =~ /&\s*\w+\s*$/ && $decl =~ /=\s*(\w+::)*g\.\w+\s*;$/;
        print "$file:$.: $line\n";
        $found = 1;
    }
}
exit $found;
